// The command prompt end to end: L logs the controller's datagrams byte for
// byte and appends across L0 and L; unknown commands; the prompt's colours.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "session.h"

using namespace e2e;

namespace {

// Types the line at the prompt and waits until the prompt has ended;
// returns the screen from the prompt on.
std::string prompt_to_end(LinkedSession& s, const std::string& line) {
    size_t mark = s.prompt(line);
    EXPECT_TRUE(s.terminal->wait_for("\x1b[0m\r\n", WAIT, mark + 1))
        << s.terminal->screen_since(mark);
    // The closing colour and line end come last.
    EXPECT_TRUE(eventually([&] {
        std::string screen = s.terminal->screen_since(mark);
        return screen.size() >= 6 && screen.compare(screen.size() - 6, 6, "\x1b[0m\r\n") == 0;
    }));
    return s.terminal->screen_since(mark);
}

// The controller sends the datagram; returns once it is on the screen.
void controller_sends(LinkedSession& s, const std::string& escaped, const std::string& shown) {
    size_t mark = s.terminal->mark();
    s.sim.command("send " + escaped);
    EXPECT_TRUE(s.terminal->wait_for(shown, WAIT, mark));
}

TEST(PromptE2E, LogFileGetsTheDatagramsByteForByteAndAppends) {
    LinkedSession s;
    s.dir.write("log.txt", "before|");
    std::string screen = prompt_to_end(s, "L log.txt");
    EXPECT_NE(screen.find("\x1b[0;93;43m\x1b[49m\r\n\x1b[0;93;43mtavrelCmd:\x1b[0;36;107mL log.txt"
                          "\x1b[0;97;46m\x1b[49m\r\n\x1b[0;97;46mstart log data to file:log.txt"
                          "\x1b[49m\r\n\x1b[0;97;46mCreat file(log.txt) success!\x1b[49m\r\n"
                          "\x1b[0;97;46mIf the file exist, data will appand to the end of the file."
                          "\x1b[0m\r\n"),
              std::string::npos)
        << screen;
    controller_sends(s, "one\\x00\\xff\\r\\n", "one");
    controller_sends(s, "two", "two");
    EXPECT_NE(prompt_to_end(s, "L0").find("\x1b[49m\r\n\x1b[0;97;46mStop log mode.\x1b[0m\r\n"),
              std::string::npos);
    controller_sends(s, "unlogged", "unlogged");
    EXPECT_NE(prompt_to_end(s, "L").find("Creat file(log.txt) success!"), std::string::npos);
    controller_sends(s, "three\\x1b[0m", "three");
    EXPECT_NE(prompt_to_end(s, "L").find("\x1b[49m\r\n\x1b[0;97;46mLog mode=ON now.\x1b[0m\r\n"),
              std::string::npos);
    prompt_to_end(s, "L0");
    EXPECT_EQ(s.dir.read("log.txt"), std::string("before|one\0\xff\r\ntwothree\x1b[0m", 26));
}

TEST(PromptE2E, UnknownCommandAndEmptyLine) {
    LinkedSession s;
    EXPECT_NE(prompt_to_end(s, "x").find("tavrelCmd:\x1b[0;36;107mx\x1b[0;97;46m\x1b[49m\r\n"
                                         "\x1b[0;97;46mUnknown command\x1b[49m\r\n\x1b[0m\r\n"),
              std::string::npos);
    EXPECT_NE(prompt_to_end(s, "").find("tavrelCmd:\x1b[0;36;107m\x1b[49m\r\n\x1b[0m\r\n"),
              std::string::npos);
}

} // namespace
