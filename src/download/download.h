// Sending one file to the controller with the block protocol.
#pragma once

// Sends the file named by current_file (asking for a name when it is empty).
// Runs on the main thread; reads the controller's replies straight from the
// link socket.
void download_file();
