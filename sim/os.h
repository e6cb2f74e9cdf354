// What the simulator asks of the operating system: UDP sockets, the wait of
// the main loop, standard input, the stop signals, the files of a download,
// sleeping. One implementation per system, chosen by the build:
// posix/os_posix.cpp and windows/os_windows.cpp. The rest of the simulator
// is plain C++ over these calls.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <cstddef>
#include <string>

// Sets up the sockets and catches the stop requests (SIGINT and SIGTERM;
// Ctrl+C, Ctrl+Break and the console's closing on Windows). False when the
// sockets cannot be used.
bool os_start();
// True once a stop was requested.
bool os_stop_requested();
// This process's id, as the system's tools (kill, taskkill) take it.
long os_process_id();

// ------------------------------------------------------------------ sockets
// A socket is an int on every system (a Windows SOCKET is a kernel handle,
// of which only the low 32 bits are significant); -1 is none.
int os_udp_socket(); // a blocking UDP socket, or -1
void os_close_socket(int s);
bool os_bind(int s, const sockaddr_in& address);
bool os_connect(int s, const sockaddr_in& address);
bool os_local_address(int s, sockaddr_in& out);
void os_allow_broadcast(int s);
// Lets a second socket bind the address this one is bound to, as long as
// that one asks for sharing too. False where the system has no such
// sharing (Windows): the simulator then answers on its one socket.
bool os_share_port(int s);
// The longest time a waiting receive waits (a quiet spell ends it).
void os_set_receive_wait(int s, long ms);

// Why the last socket call of this thread failed.
enum class NetFailure {
    nothing,     // no datagram (yet), or the send queue is full
    refused,     // an earlier datagram's "port unreachable" came back
    interrupted, // a signal came: try again
    other
};
NetFailure os_net_failure();
std::string os_net_error_text(); // the system's sentence for it

// One datagram: its length (0 for an empty one), or -1 (see os_net_failure).
// With `wait` it waits up to the time set by os_set_receive_wait; without,
// it returns at once. `from` (may be null) gets the sender.
long os_receive(int s, void* buffer, size_t capacity, sockaddr_in* from, bool wait);
// Sends one datagram without waiting, to `to`, or on the connection when `to`
// is null: the length or -1.
long os_send(int s, const sockaddr_in* to, const void* bytes, size_t length);
// Waits at most ms until the socket may send again.
void os_wait_writable(int s, int ms);

// The main loop's wait: until one of the sockets or standard input (when
// `input_ready` is not null) has something, a stop is requested, or
// timeout_ms passes (-1: no limit). Fills ready[] and *input_ready; returns
// how many are ready (0 on time-out or stop), -1 on failure.
int os_wait(const int* sockets, int count, bool* ready, bool* input_ready, int timeout_ms);
// The bytes standard input has now: their count, 0 at its end, -1 when none
// wait.
long os_read_input(char* buffer, size_t capacity);

// Pacing a flood: the bytes waiting in the socket's send queue, and the
// bytes queued on the receiving socket at `to` when that socket is on this
// host; -1 where the system does not tell.
long os_send_queue(int s);
long os_receiver_queue(const sockaddr_in& to);
void os_sleep_us(long microseconds);

// -------------------------------------------------------------------- files
// A new empty file in dir, opened for writing; its name in `path`. -1 on
// failure.
int os_create_temp_file(const std::string& dir, std::string& path);
bool os_write_file(int file, const void* bytes, size_t length);
// Sets the file's modification time (seconds since 1970, when >= 0) and
// closes it.
void os_close_file(int file, long long mtime);
// Puts `from` in the place of `to`, replacing a file already there whole.
bool os_replace_file(const std::string& from, const std::string& to);
void os_remove_file(const std::string& path);
// The system's sentence for the last file call that failed.
std::string os_file_error_text();
