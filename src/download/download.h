// Sending one file to the controller with the block protocol.
#pragma once

// Sends the file named by current_file (asking for a name when it is empty).
// Runs on the main thread; reads the controller's replies straight from the
// link socket.
void download_file();

// The same with the name already taken from current_file (name holds
// FILE_NAME_SIZE bytes). When it is empty, the name is asked for and written
// to both. The transfer uses this name throughout.
void download_file_named(char* name);
