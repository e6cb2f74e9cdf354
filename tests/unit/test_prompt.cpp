// The local command prompt: its colours, slash commands, F (program name),
// L (log file) and P (working directory), byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/command_prompt.h"
#include "app/session.h"
#include "commands/tokenizer.h"
#include "core/console.h"
#include "core/current_dir.h"
#include "core/log_file.h"
#include "fake_platform.h"
#include "fresh_process.h"
#include "keyboard/key_reader.h"
#include "platform/platform.h"
#include "scratch_dir.h"
#include "settings/settings.h"
#include "settings/settings_state.h"

namespace {

// Every transcript of prompt() starts with this: a colour, a new line and the label, then the
// colour in which the typed line is echoed.
const std::string PROMPT = "{6E}\ntavrelCmd:{F3}";
// Every transcript ends with this colour and a new line, whatever the command printed before it.
const std::string END = "{07}\n";

// Each test gets a fresh process state, open key input and a scratch directory. The one Session
// persists across every prompt() call in a test, so later lines see what earlier ones stored.
class Prompt : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_process();
        fake::set_keys_open(true);
        scratch_.emplace();
    }
    void TearDown() override {
        // A test may end with the log still open, so it is closed here before the scratch
        // directory is reset.
        if (log_is_open(session.log_state)) log_close(session.log_state);
        scratch_.reset();
    }
    // Types the line and Enter at the prompt; returns what was printed.
    std::string prompt(const std::string& line) {
        // Clearing first makes the returned text hold only this call's output. The "\r" is the
        // Enter that ends the line command_prompt reads.
        fake::clear_output();
        fake::push_keys(line + "\r");
        command_prompt(session);
        return fake::output();
    }
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // What reading and showing the settings of the working directory prints.
    std::string settings_shown() {
        fake::clear_output();
        // Reloading before showing makes the expected text reflect the settings files of the
        // directory that is current at the call, which is what P prints.
        reload_settings(settings_state);
        show_settings(settings_state);
        return fake::output();
    }
    Session session;
    SettingsState& settings_state = session.settings_state;
    std::optional<ScratchDir> scratch_;
};

TEST_F(Prompt, EmptyLineAndUnknownCommand) {
    EXPECT_EQ(prompt(""), PROMPT + "\n" + END);
    EXPECT_EQ(prompt("x"), PROMPT + "x{3F}\nUnknown command\n" + END);
    // A leading blank makes F unknown: the command letter has to be the first character of the
    // line.
    EXPECT_EQ(prompt(" F"), PROMPT + " F{3F}\nUnknown command\n" + END);
}

TEST_F(Prompt, SlashCommandRunsInTheNormalColour) {
    EXPECT_EQ(prompt("/cls"), PROMPT + "/cls{3F}{07}{CLS}{07}" + END);
    EXPECT_EQ(prompt("/senddata a,b"), PROMPT + "/senddata a,b{3F}{07}" + END);
    // The comma separates the words, and they go out as separate datagrams with a blank datagram
    // between them.
    EXPECT_EQ(fake::sent(), (std::vector<std::string>{"a", " ", "b"}));
    EXPECT_EQ(prompt("/load"),
              PROMPT + "/load{3F}{07}[CMD Error: load without assign the file name.]" + END);
}

TEST_F(Prompt, ProgramName) {
    const std::string long_name(120, 'n');
    const struct {
        std::string line;
        std::string program;
        std::string error;
        std::string unstored = ""; // what writing the settings says
    } table[] = {
        {"Fmain.exe", "main.exe", ""},
        {"fc:\\work\\main.exe", "main.exe", ""},
        {"F", "main.exe", ""},
        {"Fwork\\", "main.exe", ""},
        // The blank belongs to the name; the settings file cannot hold it.
        {"F other", " other", "", "Not stored in tavrel.ini (it holds a blank): other\n"},
        {"Fd:/x/" + std::string(119, 'm'), std::string(119, 'm'), ""},
        {"F" + long_name, std::string(119, 'm'), "\n[CMD Error: file name over 119 characters.]"},
        {"Fdir\\" + long_name + ".exe", std::string(119, 'm'),
         "\n[CMD Error: file name over 119 characters.]"},
    };
    for (const auto& row : table) {
        // Even a refused name ends with the download line, which then shows the name still held.
        EXPECT_EQ(prompt(row.line), PROMPT + row.line + "{3F}" + row.error +
                                        "\nWhen Press F8/F9/F10 will auto download the file:" +
                                        row.program + "\n" + row.unstored + END)
            << row.line;
        // run_program is read back to prove what was stored, not only what was printed.
        EXPECT_EQ(std::string(settings_state.values.run_program), row.program) << row.line;
    }
}

TEST_F(Prompt, LogModeOnOffAndAppend) {
    // A file already holding "old|" shows that opening appends rather than truncates.
    std::ofstream("log.txt", std::ios::binary) << "old|";
    const std::string opened = "\nstart log data to file:log.txt\nCreat file(log.txt) success!\n"
                               "If the file exist, data will appand to the end of the file.";
    // NUL, CR and 0xFF bytes check that received data reaches the file unchanged.
    const unsigned char first[] = {'a', 0, '\r', 0xFF};
    const unsigned char second[] = {'b', '\n'};

    // One word only: no name now and none before, so nothing opens.
    EXPECT_EQ(prompt("Llog.txt"), PROMPT + "Llog.txt{3F}" + END);
    EXPECT_TRUE(session.log_state.log_enabled);
    EXPECT_FALSE(log_is_open(session.log_state));

    EXPECT_EQ(prompt("L log.txt"), PROMPT + "L log.txt{3F}" + opened + END);
    EXPECT_TRUE(log_is_open(session.log_state));
    log_received(session.log_state, first, sizeof first);
    // With log mode already on, another name only reports ON. No file is switched to, as the later
    // check for other.txt shows.
    EXPECT_EQ(prompt("l other.txt"), PROMPT + "l other.txt{3F}\nLog mode=ON now." + END);
    // L0 both turns log mode off and closes the file.
    EXPECT_EQ(prompt("L0"), PROMPT + "L0{3F}\nStop log mode." + END);
    EXPECT_FALSE(session.log_state.log_enabled);
    EXPECT_FALSE(log_is_open(session.log_state));
    log_received(session.log_state, second, sizeof second); // off: not logged
    EXPECT_EQ(prompt("l0"), PROMPT + "l0{3F}\nLog mode=OFF now." + END);

    // L alone reopens the same file and appends.
    EXPECT_EQ(prompt("L"), PROMPT + "L{3F}" + opened + END);
    log_received(session.log_state, second, sizeof second);
    EXPECT_EQ(prompt("L0"), PROMPT + "L0{3F}\nStop log mode." + END);
    // second appears once: the copy received while logging was off was dropped, and the one after
    // the reopening was appended.
    const std::string logged = std::string("old|") + std::string("a\0\r\xFF", 4) + "b\n";
    EXPECT_EQ(read("log.txt"), logged);
    EXPECT_FALSE(std::filesystem::exists("other.txt"));
}

TEST_F(Prompt, LogBlankZeroIsOnWithTheNameZero) {
    // The blank makes 0 a file name rather than the off switch that L0 is.
    EXPECT_EQ(prompt("L 0"), PROMPT +
                                 "L 0{3F}\nstart log data to file:0\nCreat file(0) success!\n"
                                 "If the file exist, data will appand to the end of the file." +
                                 END);
    EXPECT_TRUE(session.log_state.log_enabled);
    EXPECT_TRUE(std::filesystem::exists("0"));
}

TEST_F(Prompt, LogFileThatCannotBeOpened) {
    // The expected text below calls plat_file_error after this prompt() has returned, so it reads
    // the error the failed open left behind.
    std::string out = prompt("L nodir/log.txt");
    // The system's reason, in a line of its own (its words differ by system).
    EXPECT_EQ(out, PROMPT + "L nodir/log.txt{3F}\nstart log data to file:nodir/log.txt\n" +
                       plat_error_text(plat_file_error()) +
                       "Can not open file nodir/log.txt for write." + END);
    // The failed open leaves log mode on and keeps the name, which the later bare L uses.
    EXPECT_TRUE(session.log_state.log_enabled);
    EXPECT_FALSE(log_is_open(session.log_state));
    // A later L tries the kept name again.
    std::filesystem::create_directory("nodir");
    EXPECT_NE(prompt("L").find("Creat file(nodir/log.txt) success!"), std::string::npos);
    EXPECT_TRUE(log_is_open(session.log_state));
}

TEST_F(Prompt, WorkingDirectory) {
    std::filesystem::create_directory("sub");
    const std::string top = std::filesystem::current_path().string();
    const std::string sub = (std::filesystem::path(top) / "sub").string();

    // P alone: shows the directory and the settings, leaves the title alone.
    std::string out = prompt("P");
    std::string settings = settings_shown();
    EXPECT_EQ(out, PROMPT + "P{3F}\nCurrent work directory=\"" + top + "\"\n" + settings + END);
    EXPECT_EQ(std::string(session.work_dir.work_dir), top);

    // Psub: enters it and refreshes the title first.
    out = prompt("Psub");
    // The expected title comes from calling refresh_title in the new directory, as Psub does
    // before printing the directory line.
    fake::clear_output();
    refresh_title(session.work_dir);
    std::string title = fake::output();
    settings = settings_shown();
    // Guards against an empty title letting the comparison below pass trivially.
    ASSERT_NE(title.find("{T:"), std::string::npos);
    EXPECT_EQ(out, PROMPT + "Psub{3F}" + title + "\nCurrent work directory=\"" + sub + "\"\n" +
                       settings + END);
    EXPECT_EQ(std::filesystem::current_path().string(), sub);

    // No drive letter, or a directory that is not there: unchanged, no message.
    for (const char* line : {"P1:x", "pmissing", "P..", "Pd:"}) {
        // Each row starts in sub. Only P.. moves, up to top. Every row still prints the title and
        // the directory line.
        std::string expected_dir = std::string(line) == "P.." ? top : sub;
        out = prompt(line);
        EXPECT_EQ(std::filesystem::current_path().string(), expected_dir) << line;
        EXPECT_NE(out.find("\nCurrent work directory=\"" + expected_dir + "\"\n"),
                  std::string::npos)
            << line;
        EXPECT_NE(out.find("{T:"), std::string::npos) << line;
        // Back to sub so the next row starts from the same place.
        std::filesystem::current_path(sub);
    }
}

} // namespace
