// Asking the operator for the name of the file to download.
#pragma once

// Reads a line (holding the keyboard for the whole line, so that the key
// thread takes none of its keystrokes) and puts its name and extension,
// without drive and directory, into name (FILE_NAME_SIZE bytes). An empty
// line, one without a name part or a name too long leaves name empty. The
// caller prints the prompt.
void read_download_file_name(char* name);

// Alt+E: "Input filename:" and the answer into name (FILE_NAME_SIZE bytes,
// empty when nothing usable was typed).
void prompt_download_file(char* name);
