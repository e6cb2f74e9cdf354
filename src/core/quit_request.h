// Asking the program to end: the quit request in the modes, and every wait
// that must end with it (both threads, a load command's wait for its
// download).
#pragma once

class DownloadRequests;
struct ModesAndQuit;

// Sets the quit request and wakes both threads and any wait for a download.
// Either thread may call it (Alt+X, /quit, the end of an unattended run, a
// receive failure on the link).
void request_quit(ModesAndQuit& modes, DownloadRequests& requests);
