// The smallest programs that do the terminal's two hot jobs, as the limit
// the terminal is measured against in the same run:
//   tavrel-bench-minimal receive PORT   receives each datagram from
//       127.0.0.1:PORT and writes it with one write() to standard output
//       (it first sends one byte, so that the sender learns its address);
//   tavrel-bench-minimal keys PORT      puts its terminal into the same raw
//       input mode as the terminal and sends each byte it reads as one
//       datagram to 127.0.0.1:PORT.
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    int fd = connected_socket(std::atoi(argv[2]));
    if (std::strcmp(argv[1], "receive") == 0) return receive(fd);
    if (std::strcmp(argv[1], "keys") == 0) return keys(fd);
    return 2;
}
