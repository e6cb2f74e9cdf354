/*
 * Starts the simulator binary with its stdin and stdout on pipes. A reader thread appends
 * everything it prints to events_ under lock_. The constructor waits up to 5 s for the first line
 * and takes the port from the number after the ':' that follows "listening on ". wait_event polls
 * copies of events_ every 5 ms.
 */
#include "sim_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

SimProcess::SimProcess(const std::string& save_dir, const std::vector<std::string>& extra_args) {
    int to_child[2], from_child[2];
    // When a pipe cannot be made, pid_ stays -1 and port_ stays 0.
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        close(to_child[1]);
        close(from_child[0]);
        // Port 0 lets the system choose; the chosen port is read back from the simulator's first
        // line.
        std::vector<std::string> args = {TAVREL_SIM_BIN, "--addr", "127.0.0.1", "--port", "0",
                                         "--save-dir",   save_dir, "--no-echo"};
        args.insert(args.end(), extra_args.begin(), extra_args.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(to_child[0]);
    // The parent closes its copy of the child's write end; otherwise read on out_ would never see
    // end of file after the child exits.
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    // The thread ends when read returns 0 or an error, that is, once the child's stdout is closed.
    reader_ = std::thread([this] {
        char buffer[4096];
        for (;;) {
            ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) return;
            std::lock_guard<std::mutex> g(lock_);
            events_.append(buffer, static_cast<size_t>(n));
        }
    });
    const std::string heading = "listening on ";
    if (wait_event("\n", 5000)) {
        std::string first = events();
        size_t at = first.find(heading);
        if (at != std::string::npos) {
            size_t colon = first.find(':', at + heading.size());
            port_ = std::atoi(first.c_str() + colon + 1);
        }
    }
}

SimProcess::~SimProcess() {
    if (pid_ > 0) {
        // The child is ended and reaped first so the reader sees end of file, can be joined, and
        // only then is out_ closed.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    close(in_);
    if (reader_.joinable()) reader_.join();
    close(out_);
}

std::string SimProcess::events() {
    std::lock_guard<std::mutex> g(lock_);
    return events_;
}

bool SimProcess::wait_event(const std::string& text, int limit_ms, int times) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < end) {
        std::string all = events();
        int found = 0;
        // The search restarts one byte after each hit, so overlapping hits count: "aa" occurs
        // twice in "aaa".
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++found;
        if (found >= times) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
