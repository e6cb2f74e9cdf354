// The smallest programs that do the terminal's two hot jobs, as the limit
// the terminal is measured against in the same run:
//   tavrel-bench-minimal receive PORT   receives each datagram from
//       127.0.0.1:PORT and writes it with one write() to standard output
//       (it first sends one byte, so that the sender learns its address);
//   tavrel-bench-minimal keys PORT      puts its terminal into the same raw
//       input mode as the terminal and sends each byte it reads as one
//       datagram to 127.0.0.1:PORT;
//   tavrel-bench-minimal send PORT FILE  does a download's job and nothing
//       else: sends "LOAD\r" to 127.0.0.1:PORT, waits for a datagram holding
//       '!', then sends the information packet and each 256-byte block with
//       its CRC-16/XMODEM, reading each one-byte answer with a time-out
//       (3 s, as the terminal's); a NAK sends the packet again. Exit code 0
//       when the last block was acknowledged.
#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

namespace {

int connected_socket(int port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(1);
    return fd;
}

int receive(int fd) {
    send(fd, "h", 1, 0);
    static char buffer[2048];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return 0;
        if (write(STDOUT_FILENO, buffer, static_cast<size_t>(n)) < 0) return 1;
    }
}

int keys(int fd) {
    struct termios mode;
    if (tcgetattr(STDIN_FILENO, &mode) == 0) {
        mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
        mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
        mode.c_cc[VMIN] = 1;
        mode.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    }
    send(fd, "h", 1, 0);
    char bytes[64];
    for (;;) {
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0) return 0;
        for (ssize_t i = 0; i < n; ++i) send(fd, bytes + i, 1, 0);
    }
}

uint16_t crc_table[256];

void make_crc_table() {
    for (int i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i << 8);
        for (int b = 0; b < 8; ++b)
            c = static_cast<uint16_t>(c & 0x8000 ? (c << 1) ^ 0x1021 : c << 1);
        crc_table[i] = c;
    }
}

uint16_t crc16(const unsigned char* p, size_t n) {
    uint16_t c = 0;
    while (n--) c = static_cast<uint16_t>((c << 8) ^ crc_table[((c >> 8) ^ *p++) & 0xFF]);
    return c;
}

void put16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// Sends the packet, its count already in place, and waits for ACK; a NAK
// sends it again (three sends in all). 0 on ACK.
int exchange(int fd, unsigned char* packet) {
    uint16_t c = crc16(packet, 258);
    packet[258] = static_cast<unsigned char>(c >> 8);
    packet[259] = static_cast<unsigned char>(c);
    for (int tries = 0; tries < 3; ++tries) {
        send(fd, packet, 260, 0);
        unsigned char answer[2048];
        if (recv(fd, answer, sizeof answer, 0) < 1) return -1; // time-out or error
        if (answer[0] == 0x06) return 0;
        if (answer[0] != 0x15) return -1;
    }
    return -1;
}

int send_file(int fd, const char* path) {
    FILE* f = std::fopen(path, "rb");
    struct stat st;
    if (f == nullptr || fstat(fileno(f), &st) != 0) return 1;
    timeval wait = {3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    make_crc_table();

    send(fd, "LOAD\r", 5, 0);
    char text[2048];
    for (;;) {
        ssize_t n = recv(fd, text, sizeof text, 0);
        if (n < 0) return 1;
        if (std::memchr(text, '!', static_cast<size_t>(n))) break;
    }

    static unsigned char packet[260];
    const char* name = std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path;
    struct tm t;
    localtime_r(&st.st_mtime, &t);
    put16(packet, 29);
    std::strncpy(reinterpret_cast<char*>(packet + 2), name, 12);
    uint32_t size = static_cast<uint32_t>(st.st_size);
    for (int i = 0; i < 4; ++i) packet[15 + i] = static_cast<unsigned char>(size >> (8 * i));
    unsigned fields[6] = {
        static_cast<unsigned>(t.tm_year - 80), static_cast<unsigned>(t.tm_mon + 1),
        static_cast<unsigned>(t.tm_mday),      static_cast<unsigned>(t.tm_hour),
        static_cast<unsigned>(t.tm_min),       static_cast<unsigned>(t.tm_sec / 2)};
    for (int i = 0; i < 6; ++i) put16(packet + 19 + 2 * i, fields[i]);
    if (exchange(fd, packet) != 0) return 1;
    for (;;) {
        size_t n = std::fread(packet + 2, 1, 256, f);
        if (n == 0) break;
        put16(packet, static_cast<unsigned>(n));
        if (exchange(fd, packet) != 0) return 1;
    }
    std::fclose(f);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "send") == 0)
        return send_file(connected_socket(std::atoi(argv[2])), argv[3]);
    if (argc != 3) return 2;
    int fd = connected_socket(std::atoi(argv[2]));
    if (std::strcmp(argv[1], "receive") == 0) return receive(fd);
    if (std::strcmp(argv[1], "keys") == 0) return keys(fd);
    return 2;
}
