// The OS layer. Every call the terminal makes into the operating system goes
// through these functions; the subsystems never include an OS header.
//
// There is one back end per operating system: posix/ and windows/; the build
// chooses the one for the system it builds for. Each is split in two halves
// so that unit tests can swap one of them at link time:
//   base: files, directories, clock
//   io:   console, keyboard, network, process
// The unit tests link the real base half and a recording fake of the io half.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// ---------------------------------------------------------------- console out
// Output is collected into a pending piece and written with one write() by
// plat_out_flush. The caller (core/console) serialises all of these with its
// output mutex; the layer itself takes no lock.
void plat_out_text(const char* bytes, size_t length);
void plat_out_color(int attribute); // a console attribute, 0x07 the resting colour
void plat_out_clear();              // blank screen and scroll-back, cursor home
void plat_out_title(const char* title);
void plat_out_push_title(); // keep the title from before the start
void plat_out_pop_title();  // put it back
void plat_out_flush();
// Whether standard output is a terminal (a file or a pipe gets no escape
// sequences).
bool plat_out_is_terminal();
// Colours off (NO_COLOR, --no-color): no colour sequence is written any more;
// text, titles and clearing are written as with colours on.
void plat_out_set_colors(bool on);
// The right single quotation mark in the console's encoding (the bytes, as a
// zero-terminated text).
const char* plat_right_single_quote();
// Whether the console reads text as UTF-8 (otherwise as a single-byte code
// page whose bytes from 0x80 up are characters, none of them controls).
bool plat_console_utf8();
// Writes the text to the standard error stream at once (no colour).
void plat_err_write(const char* text);

// ---------------------------------------------------------------- keyboard in
void plat_key_init();    // raw input mode; the old mode is saved
void plat_key_restore(); // put the saved mode back (idempotent)
// Reads the bytes that are waiting, without blocking: what a terminal sends
// for the keys pressed (a Windows console's key records are turned into the
// same bytes, whole keys only). Returns how many were read, 0 when none
// wait, -1 once the input has ended for good.
int plat_key_read(unsigned char* buffer, int capacity);
// Blocks until input may be read, plat_key_wake is called, or timeout_ms
// passes (-1: no time limit). Returns 1 when input is readable, 0 otherwise.
int plat_key_wait(int timeout_ms);
void plat_key_wake();
// Whether standard input is a terminal (otherwise its bytes are keys from a
// pipe or a file).
bool plat_in_is_terminal();

// ------------------------------------------------------------------- network
// Wide enough for any system's socket: a descriptor, or a Windows SOCKET
// (whose INVALID_SOCKET, all bits set, is -1 here).
using PlatSocket = intptr_t;
constexpr PlatSocket PLAT_INVALID_SOCKET = -1;

int plat_net_startup(); // 0 on success
// The line to print when plat_net_startup failed (the system's words for its
// socket library), ending in a line end.
const char* plat_net_startup_error();
void plat_net_cleanup();
PlatSocket plat_udp_socket();
int plat_allow_broadcast(PlatSocket s);
// Addresses are IPv4 in network byte order; ports in host order.
int plat_connect(PlatSocket s, uint32_t address, uint16_t port);
int plat_bind_any(PlatSocket s, uint16_t port);
int plat_send(PlatSocket s, const void* bytes, size_t length); // bytes sent or -1
// One datagram of at most `capacity` bytes. A longer datagram is consumed and
// reported as a failure with the "message too long" error. Returns the length
// (0 for an empty datagram) or -1.
int plat_recv(PlatSocket s, void* buffer, size_t capacity);
int plat_recvfrom(PlatSocket s, void* buffer, size_t capacity, uint32_t* sender);
// As plat_recv, but waits at most timeout_ms; returns PLAT_TIMED_OUT when
// nothing came.
constexpr int PLAT_TIMED_OUT = -2;
int plat_recv_wait(PlatSocket s, void* buffer, size_t capacity, int timeout_ms);
// Every datagram already waiting on the socket, up to `most`, without
// waiting: datagram i lands at buffer + i * each, and entries[i] gets its
// length (0 for an empty datagram) or -1 with its error (a datagram longer
// than `each` is consumed and fails with "message too long", as in
// plat_recv). A failed entry is the last one. Returns how many entries were
// filled, PLAT_TIMED_OUT when nothing was waiting. On Linux one recvmmsg();
// elsewhere a receive without waiting per datagram.
struct PlatDatagram {
    int length;
    int error; // when length is -1
};
int plat_recv_waiting(PlatSocket s, unsigned char* buffer, size_t each, PlatDatagram* entries,
                      int most);
void plat_close(PlatSocket s);
int plat_parse_ipv4(const char* text, uint32_t* address);   // dotted text; 0 on success
int plat_resolve_ipv4(const char* name, uint32_t* address); // name lookup; 0 on success
// Waits until one of the sockets is readable or plat_wake_main is called.
// ready[i] tells which; returns the number readable, 0 when only woken or the
// time ran out, -1 on failure.
int plat_wait_readable(const PlatSocket* sockets, int count, bool* ready, int timeout_ms);
void plat_wake_main();

// What a failed receive or send on a socket means, by its error code:
// PLAT_NET_UNREACHABLE for every error an ICMP answer to a datagram gives a
// connected socket (port, host, network or protocol unreachable, host
// unknown or isolated, a parameter problem, fragmentation needed:
// PLAT_PATH_MTU), PLAT_NET_AGAIN when nothing was wrong but no datagram was
// there after all, PLAT_NET_OTHER for the rest, a datagram longer than the
// buffer among them (the "message too long" of the system). Pure: the file
// and clock half.
enum PlatNetFailure { PLAT_NET_OTHER, PLAT_NET_UNREACHABLE, PLAT_NET_AGAIN };
PlatNetFailure plat_net_failure_kind(int code);

// The calling thread's last error from this layer, and the system's sentence
// for an error code (ending in a line end). PLAT_NOT_A_FILE is the layer's
// own: a name that is not a regular file (a directory, a pipe, a device)
// where a file was to be read or written.
constexpr int PLAT_NOT_A_FILE = -100;
// The layer's own too: an ICMP "fragmentation needed" for a datagram sent
// on the socket (the path takes only smaller ones). Linux reports it as
// EMSGSIZE, the code a receive gives a datagram longer than its buffer; this
// code tells the two apart.
constexpr int PLAT_PATH_MTU = -101;
// The layer's own too: a name that is a device on Windows (CON, NUL, COM1,
// LPT1..., with or without an extension, or a path beginning "\\.\" or
// "\\?\"), refused before it is opened, as a file or a directory.
constexpr int PLAT_DEVICE_NAME = -102;
int plat_last_error();
const char* plat_error_text(int code);

// ------------------------------------------------------------ files and dirs
// Opens an existing file for reading. A shared open fails while a file is held
// exclusively (by a running script) and the other way round. Anything but a
// regular file (a directory, a pipe, a device) is refused with
// PLAT_NOT_A_FILE, and on Windows a device name with PLAT_DEVICE_NAME,
// without waiting for a writer or a device. Returns a handle (>= 0) or -1.
int plat_file_open_read(const char* name, bool exclusive);
int plat_file_read(int file, void* buffer, size_t length); // bytes, 0 at end, -1 failure
int plat_file_seek(int file, int64_t offset);              // from the start; 0 on success
int64_t plat_file_size(int file);
int plat_file_mtime(int file, struct tm* local); // last change, local time; 0 on success
void plat_file_close(int file);
// The calling thread's error of the last file call that failed, for
// plat_error_text.
int plat_file_error();

// The log file: opened for appending (each write goes to the end of the file
// as it is then, so two programs logging to one file do not write over each
// other, and each write stays whole), created when missing, shared with
// other readers and writers; a regular file only, as plat_file_open_read.
// A write puts all the bytes or none of them: one that fails (a full disk, a
// size limit) cuts the file back to the size it had just before the write,
// and returns -1 with plat_file_error set.
int plat_log_open(const char* name);
int plat_log_write(int file, const void* bytes, size_t length);

// Replaces the file with the text in one step: a new file beside it is
// written whole and flushed to the disk, then renamed over the old one, so
// that the old file stays as it was when anything fails. Through a symbolic
// link the file it names is replaced and the link kept, where the system
// would follow that link for this user (POSIX: not another user's link in a
// sticky world-writable directory, as fs.protected_symlinks). A name that is
// not a regular file is refused (PLAT_NOT_A_FILE); so is a read-only file
// (no write permission for this user; for root, no write bit at all). The
// new file is made by this call alone, never through a name already there.
// Text: on Windows each line end is written as CR LF. 0 on success; -1 with
// plat_file_error set.
int plat_replace_text_file(const char* name, const char* text, size_t length);
void plat_log_close(int file);

// 0 on success; -1 with plat_file_error set (on Windows a device name is
// refused before it is opened: PLAT_DEVICE_NAME).
int plat_chdir(const char* path);
int plat_set_drive(int drive); // 0 = A; 0 on success (POSIX has no drives: always fails)
// A typed path that may begin with a drive ("d:" or "d:\\dir"): makes that
// drive current (plat_set_drive, its failure ignored) and returns the rest of
// the path; nullptr when the character before the colon is no letter (nothing
// to change to); the path itself when there is no drive prefix.
const char* plat_enter_drive(const char* path);
void plat_getcwd(char* buffer, size_t capacity);

// ---------------------------------------------------------------- clock, time
uint32_t plat_tick_ms(); // monotonic milliseconds, truncated to 32 bits
void plat_sleep_ms(int milliseconds);
void plat_local_time(struct tm* now);

// ------------------------------------------------------------------- process
// The value of an environment variable, or nullptr when it is not set.
const char* plat_getenv(const char* name);
// How the help text points to the manual on this system: "man tavrel", or on
// Windows the text file that lies beside the program.
const char* plat_manual_name();
void plat_install_signal_handlers(); // restore the terminal on fatal signals
// Called first of all: a standard stream (input, output, errors) that the
// caller left closed is opened onto the null device, so that no file the
// program opens later takes its place.
void plat_guard_std_streams();
[[noreturn]] void plat_exit(int code);
