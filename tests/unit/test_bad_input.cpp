// Bad input at its extremes, below the end-to-end tests: strangers' control
// sequences, numbers of ten thousand digits, lines far over every buffer, a
// sendhex that bypasses the tokenizer's limit, and the bound that keeps a
// fuzzed script from running for ever.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>

#include "app/session.h"
#include "commands/script_runner.h"
#include "commands/script_tables.h"
#include "commands/send_commands.h"
#include "commands/slash_commands.h"
#include "commands/tokenizer.h"
#include "core/receive.h"
#include "core/text.h"
#include "fake_platform.h"
#include "fresh_process.h"
#include "keyboard/key_reader.h"
#include "receive_fixture.h"
#include "scratch_dir.h"
#include "session_calls.h"
#include "settings/settings.h"
#include "text_file.h"
#include "token_count.h"

namespace {

using InputExtremes = ReceiveFixture;

// ESC, and the C1 controls written in UTF-8 (U+0080..U+009F, which some
// terminals take as CSI, OSC, DCS...), from the port-23 and reply sockets are
// shown as text; other UTF-8, valid or not, passes unchanged.
TEST_F(InputExtremes, StrangersCannotSendControlSequenceIntroducers) {
    const struct {
        std::string sent, shown;
    } table[] = {
        {"\x1b[2J", "^[[2J"},
        {"\xc2\x9b"
         "2J",
         "M-^[2J"},
        {"\xc2\x9d"
         "0;title\x07",
         "M-^]0;title^G"},
        {"\xc2\x90q\xc2\x9c", "M-^PqM-^\\"},
        {"\xc2\x80\xc2\x9f", "M-^@M-^_"},
        // U+00A0 passes; a lone 9B is CSI to an eight-bit terminal, and a
        // sequence cut at the end is shown as its byte. A word with a
        // continuation byte in the C1 range (U+011B) passes.
        {"\xc2\xa0\x9b\xc2", "\xc2\xa0M-^[M-B"},
        {"p\xc4\x9bt", "p\xc4\x9bt"},
    };
    for (const auto& row : table) {
        fake::clear_output();
        on_port23_data(session.log_state, session.run_state, datagram, put(row.sent));
        EXPECT_EQ(fake::output(), "{06}" + row.shown + "{07}");
        fake::clear_output();
        on_reply_datagram(datagram, put(row.sent), 0);
        EXPECT_EQ(fake::output(), "{0A}\nReceive From:0.0.0.0\n{02}" + row.shown + "{07}");
    }
    // The controller's own data is trusted and passes unchanged.
    fake::clear_output();
    on_link_data(session.log_state, session.run_state, datagram,
                 put("\xc2\x9b"
                     "2J"));
    EXPECT_EQ(fake::output(), "{03}\xc2\x9b"
                              "2J{07}");
}

TEST_F(InputExtremes, FullDatagramOfBackspacesOnPort23) {
    on_port23_data(session.log_state, session.run_state, datagram,
                   put(std::string(RX_CAPACITY, '\b')));
    std::string erased;
    for (int i = 0; i < RX_CAPACITY; ++i) erased += "\b \b";
    EXPECT_EQ(fake::output(), "{06}" + erased + "{07}");
}

TEST_F(InputExtremes, NumbersOfTenThousandDigitsSaturate) {
    std::string digits(10000, '9');
    bool had = false;
    EXPECT_EQ(parse_int(digits.c_str(), &had), INT32_MAX);
    EXPECT_TRUE(had);
    EXPECT_EQ(parse_int(("-" + digits).c_str()), INT32_MIN);
    EXPECT_EQ(parse_int((std::string(10000, '0') + "12").c_str()), 12);
}

// The tokenizer refuses a line this long; slots set another way (as F4 sets
// them) reach sendhex whole, and it refuses what does not fit its buffer.
TEST_F(InputExtremes, SendHexOfAThousandDigits) {
    std::string line = "/sendhex " + std::string(1000, '7');
    TokenLine split;
    EXPECT_EQ(token_count(split, line.c_str()), 0);
    EXPECT_EQ(fake::output(), "[CMD Error: line over 255 characters.]\n");

    std::string digits(1000, '7');
    const char* words[] = {"/sendhex", digits.c_str()};
    fake::clear_output();
    run_slash_command(session, Tokens{words, 2});
    EXPECT_TRUE(fake::sent().empty());
    EXPECT_EQ(fake::output(), "[CMD Error: sendhex over 200 bytes.]\n");

    std::string fits(400, 'a');
    words[1] = fits.c_str();
    run_slash_command(session, Tokens{words, 2});
    ASSERT_EQ(fake::sent().size(), 1u);
    EXPECT_EQ(fake::sent()[0], std::string(200, '\xaa'));
}

// A line typed far past the buffer keeps what fits; the rest is neither
// stored nor echoed, and Backspace and Enter still act.
TEST_F(InputExtremes, TenThousandCharactersIntoALine) {
    fake::push_keys(std::string(10000, 'x') + "\x7f" + "y\r");
    char line[256];
    ASSERT_EQ(read_line(line, sizeof line), line);
    EXPECT_EQ(std::string(line), std::string(254, 'x') + "y");
    EXPECT_EQ(fake::output(), std::string(255, 'x') + "\b \by");
}

// In a scratch directory of its own.
class InScratchDir : public InputExtremes {
  protected:
    void SetUp() override {
        InputExtremes::SetUp();
        scratch_.emplace();
    }
    void TearDown() override { scratch_.reset(); }
    std::optional<ScratchDir> scratch_;
};

class BoundedScript : public InScratchDir {
  protected:
    void run(const std::string& script) {
        std::ofstream("s.F4", std::ios::binary) << script;
        TokenLine line;
        ASSERT_EQ(token_count(line, "/run s.F4"), 2);
        run_script(session, line.tokens(), run_slash_command);
    }
};

TEST_F(BoundedScript, LineLimitEndsAScriptThatJumpsForEver) {
    session.command_limits.script_line_limit =
        7; // the limit counts every line, label lines included
    run("//L:top\n/senddata x\n//G:top\n");
    EXPECT_EQ(fake::sent(), std::vector<std::string>({"x", "x", "x"}));
}

TEST_F(BoundedScript, TenThousandLabelsKeepTheFirstTen) {
    std::string script = "//I:n=2\n";
    for (int i = 0; i < 10000; ++i) script += "//L:l" + std::to_string(i) + "\n";
    script += "/senddata pass\n//G:l9999\n//G:l3,n\n/senddata done\n";
    run(script);
    EXPECT_EQ(session.script_state.script_labels.count, SCRIPT_TABLE_SIZE);
    EXPECT_EQ(fake::sent(), std::vector<std::string>({"pass", "pass", "done"}));
}

// The settings file is a sequence of white-space separated tokens: a name
// typed with a blank (F2, the prompt's F, Alt+F2, -s) cannot be one. It is
// not written, so that reading the file back never takes its pieces for
// other settings ("my stuff.bin" would make the server "tuff.bin", and
// "my program.bin" the port 0 on a reload).
using SettingsFileEdges = InScratchDir;

TEST_F(SettingsFileEdges, NamesWithBlanksAreNotWrittenAndChangeNothingElse) {
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        std::strcpy(settings_state.values.server_text, "127.0.0.1");
        std::strcpy(settings_state.values.run_program, "my program.bin");
        std::strcpy(settings_state.values.run_params[0], "5");
        std::strcpy(settings_state.values.auto_files[0], "a.bin");
        std::strcpy(settings_state.values.auto_files[1], "my stuff.bin");
        std::strcpy(settings_state.values.auto_files[2], "tab\tx.bin");
        std::strcpy(settings_state.values.auto_files[3], "c.bin");
    }
    settings_state.values.server_port = 5000;
    write_settings(settings_state);
    std::string file;
    {
        // Closed again before the next write: Windows does not replace a
        // file that another handle holds open.
        std::ifstream in("tavrel.ini", std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(file, text_lines("P5000 S127.0.0.1\nA5 \nXa.bin Xc.bin \nw25\n"));
    EXPECT_EQ(fake::output(), "Not stored in tavrel.ini (it holds a blank):my program.bin\n"
                              "Not stored in tavrel.ini (it holds a blank):my stuff.bin\n"
                              "Not stored in tavrel.ini (it holds a blank):tab\tx.bin\n");
    EXPECT_EQ(settings_state.settings_dirty, 0);

    reload_settings(settings_state);
    EXPECT_EQ(settings_state.values.server_port, 5000);
    EXPECT_STREQ(settings_state.values.server_text, "127.0.0.1");
    EXPECT_STREQ(settings_state.values.run_program, "my program.bin"); // no F token: kept
    EXPECT_STREQ(settings_state.values.auto_files[0], "a.bin");
    EXPECT_STREQ(settings_state.values.auto_files[1], "c.bin");
    EXPECT_STREQ(settings_state.values.auto_files[2], "");

    std::strcpy(settings_state.values.server_text, "a b");
    fake::clear_output();
    write_settings(settings_state);
    EXPECT_EQ(fake::output(), "Not stored in tavrel.ini (it holds a blank):a b\n"
                              "Not stored in tavrel.ini (it holds a blank):my program.bin\n");
}

// A settings "file" that opens but cannot be read (here a directory of that
// name) changes nothing, like a file that cannot be opened.
TEST_F(SettingsFileEdges, UnreadableSettingsFileChangesNothing) {
    ASSERT_TRUE(std::filesystem::create_directory("tavrel.ini"));
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        std::strcpy(settings_state.values.run_program, "prog.bin");
        std::strcpy(settings_state.values.run_params[0], "5");
        std::strcpy(settings_state.values.auto_files[0], "a.bin");
    }
    settings_state.values.server_port = 5000;
    read_settings(settings_state);
    reload_settings(settings_state);
    EXPECT_STREQ(settings_state.values.run_program, "prog.bin");
    EXPECT_STREQ(settings_state.values.run_params[0], "5");
    EXPECT_STREQ(settings_state.values.auto_files[0], "a.bin");
    EXPECT_EQ(settings_state.values.server_port, 5000);
}

} // namespace
