// Sending one file to the controller with the block protocol.
#pragma once

struct TransferRecords;

// Sends the file called name (FILE_NAME_SIZE bytes) with the transfer's
// download record, and notes how it ended in its transfer_result. When
// name is empty, the name is asked for ("Input filename:") and written to it;
// an empty answer sends the packet that says no file comes. Runs on the main
// thread, inside the service loop, which receives the controller's replies
// for it.
void download_file_named(TransferRecords& transfer, char* name);
