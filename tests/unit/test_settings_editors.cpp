// The three settings editors driven by typed keys: F2 (program name),
// Alt+F2 (auto-download list) and F6 (run parameters).
#include "settings/settings.h"
#include "test_settings_fixture.h"

namespace {

class SettingsEditors : public SettingsTest {
  protected:
    static std::string file_with(const std::string& program, const std::string& params,
                                 const std::string& files) {
        return text_lines("P23 S" + std::string(DEFAULT_SERVER) + "\nF" + program + " " + params +
                          "\n" + files + "\nw25\n");
    }
};

// ---------------------------------------------------------------- F2

TEST_F(SettingsEditors, ProgramNameFromTypedPath) {
    const std::string n119(119, 'n'), n120(120, 'n');
    struct Row {
        std::string typed;
        std::string program; // after the edit; before it is OLD.EXE
        std::string notice;  // between the echo and the closing line
    };
    const Row table[] = {
        {"C:\\BIN\\PROG.EXE\r", "PROG.EXE", ""},
        {"\r", "", ""},
        {"main\r", "main", ""},
        {"d:/work/x.bin\r", "x.bin", ""},
        {"C:\\BIN\\\r", "OLD.EXE", ""}, // no name part: kept
        {"d:\r", "OLD.EXE", ""},
        {"c:\\" + n119 + "\r", n119, ""},
        {"c:\\" + n120 + "\r", "OLD.EXE", "\nFile name longer than 119 characters ignored"},
    };
    for (const Row& row : table) {
        std::snprintf(settings_state.values.run_program, sizeof settings_state.values.run_program,
                      "OLD.EXE");
        fake::reset();
        init_key_input();
        fake::push_keys(row.typed);
        edit_program_name(settings_state);
        std::string echo = row.typed.substr(0, row.typed.size() - 1);
        EXPECT_EQ(std::string(settings_state.values.run_program), row.program) << row.typed;
        EXPECT_EQ(fake::output(),
                  "\nInput filename:" + echo + row.notice +
                      "\nWhen Press F8/F9/F10 will auto download the file:" + row.program + "\n")
            << row.typed;
        EXPECT_EQ(read_file(), file_with(row.program, "", "")) << row.typed;
    }
}

// ------------------------------------------------------------ Alt+F2

TEST_F(SettingsEditors, AutoFilesListTyped) {
    const std::string prompt = "\n\rInput filename %d('*' or ',' or 'CR'to quit):";
    auto p = [&](int n) {
        std::string s = prompt;
        s.replace(s.find("%d"), 2, std::to_string(n));
        return s;
    };
    struct Row {
        std::string typed;
        std::vector<std::string> list;
        std::string echo; // prompts and echoed typing
    };
    const Row table[] = {
        {"a.bin\rb.bin\r*\r", {"a.bin", "b.bin"}, p(1) + "a.bin" + p(2) + "b.bin" + p(3) + "*"},
        {"a.bin\r,\r", {"a.bin"}, p(1) + "a.bin" + p(2) + ","},
        {"a.bin\r\r", {"a.bin"}, p(1) + "a.bin" + p(2)},
        {"\r", {}, p(1)},
        {"*.bin\r", {}, p(1) + "*.bin"},
        // The entry takes 19 characters; the rest is neither taken nor echoed.
        {"abcdefghijklmnopqrstuvwxyz\r*\r",
         {"abcdefghijklmnopqrs"},
         p(1) + "abcdefghijklmnopqrs" + p(2) + "*"},
        // The input ends: taken as Enter.
        {"a.bin\rb", {"a.bin", "b"}, p(1) + "a.bin" + p(2) + "b" + p(3)},
    };
    for (const Row& row : table) {
        set_list(settings_state.values.auto_files, {"o1", "o2", "o3", "o4"});
        fake::reset();
        init_key_input();
        fake::push_keys(row.typed);
        edit_auto_files(settings_state);
        EXPECT_EQ(list(settings_state.values.auto_files), row.list) << row.typed;
        std::string shown, written;
        for (const auto& name : row.list) {
            shown += " " + name;
            written += "X" + name + " ";
        }
        EXPECT_EQ(fake::output(),
                  row.echo + "\n\rWhen Press ALT_F9 will auto download these file(s):" + shown +
                      "\n\r")
            << row.typed;
        EXPECT_EQ(read_file(), file_with("", "", written)) << row.typed;
    }
}

TEST_F(SettingsEditors, AutoFilesStopAfterTheTenth) {
    std::string typed;
    for (int i = 0; i < 11; ++i) typed += "f" + std::to_string(i) + "\r";
    fake::set_keys_open(true);
    fake::push_keys(typed);
    edit_auto_files(settings_state);
    EXPECT_EQ(list(settings_state.values.auto_files).size(), 10u);
    EXPECT_EQ(std::string(settings_state.values.auto_files[9]), "f9");
    std::string out = fake::output();
    EXPECT_NE(out.find("Input filename 10("), std::string::npos);
    EXPECT_EQ(out.find("Input filename 11("), std::string::npos);
    EXPECT_EQ(read_key(), 'f'); // the eleventh line is left for the key thread
}

// ---------------------------------------------------------------- F6

TEST_F(SettingsEditors, RunParametersReadAsWordsWithoutEcho) {
    auto p = [](int n) {
        return "\n\rInput parameters " + std::to_string(n) + "('*'or ',' to quit):";
    };
    const std::string too_long = "\n\rParameter longer than 19 characters ignored";
    struct Row {
        std::string typed;
        std::vector<std::string> params;
        std::string prompts;
    };
    const Row table[] = {
        {"1 2 ,", {"1", "2"}, p(1) + p(2) + p(3)},
        {"1\r2\r,\r", {"1", "2"}, p(1) + p(2) + p(3)},
        // Enter on an empty line does not end the input.
        {"\r\r  \t7\r\r*", {"7"}, p(1) + p(2)},
        {"*", {}, p(1)},
        {",x", {}, p(1)},
        {"a,b *", {"a,b"}, p(1) + p(2)},
        // Too long: refused, and the same parameter is asked for again.
        {"1 abcdefghijklmnopqrst 2 ,", {"1", "2"}, p(1) + p(2) + too_long + p(2) + p(3)},
        {"abcdefghijklmnopqrs ,", {"abcdefghijklmnopqrs"}, p(1) + p(2)},
        // Backspace is a character of the word like any other.
        {"a\x7f ,", {"a\b"}, p(1) + p(2)},
        // Function keys are not characters.
        {"1\x1bOQ2 ,", {"12"}, p(1) + p(2)},
        // The end of the input ends the list; a word cut by it is taken.
        {"1 2", {"1", "2"}, p(1) + p(2) + p(3)},
        {"", {}, p(1)},
    };
    for (const Row& row : table) {
        std::snprintf(settings_state.values.run_program, sizeof settings_state.values.run_program,
                      "PROG.EXE");
        set_list(settings_state.values.run_params, {"o1", "o2", "o3", "o4"});
        fake::reset();
        init_key_input();
        fake::push_keys(row.typed);
        edit_run_params(settings_state);
        EXPECT_EQ(list(settings_state.values.run_params), row.params) << row.typed;
        std::string shown, written;
        for (const auto& word : row.params) {
            shown += " " + word;
            written += "A" + word + " ";
        }
        EXPECT_EQ(fake::output(),
                  row.prompts + "\n\rWhen Press F5/F8/F10 to run program, the command is:PROG.EXE" +
                      shown + "\n\r")
            << row.typed;
        EXPECT_EQ(read_file(), file_with("PROG.EXE", written, "")) << row.typed;
    }
}

TEST_F(SettingsEditors, RunParametersStopAfterTheTenth) {
    fake::set_keys_open(true);
    fake::push_keys("0 1 2 3 4 5 6 7 8 9 10\r");
    edit_run_params(settings_state);
    EXPECT_EQ(list(settings_state.values.run_params),
              (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(fake::output().find("Input parameters 11("), std::string::npos);
    EXPECT_EQ(read_key(), '1'); // what follows the tenth word is left for the key thread
    EXPECT_EQ(read_key(), '0');
}

} // namespace
