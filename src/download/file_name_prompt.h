// Asking the operator for the name of the file to download.
#pragma once

// Reads a line (holding the keyboard for the whole line, so that the key
// thread takes none of its keystrokes) and makes its name and extension,
// without drive and directory, the new current_file. An empty line or one
// without a name part leaves current_file as it is. The caller prints the
// prompt.
void read_download_file_name();
