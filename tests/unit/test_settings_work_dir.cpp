// Alt+P: a new working directory, the title, and the settings of that
// directory read and shown; and the settings hot keys reach their editors.
#include "app/hot_keys.h"
#include "core/console.h"
#include "keyboard/key_codes.h"
#include "settings/settings.h"
#include "test_settings_fixture.h"

namespace {

class SettingsWorkDir : public SettingsTest {
  protected:
    // The subdirectory carries a tavrel.ini whose values all differ from a fresh session's, so a
    // row shows whether it was read.
    void SetUp() override {
        SettingsTest::SetUp();
        set_connection_caption("[UDP]Connect to 127.0.0.1:23");
        std::filesystem::create_directory("sub");
        write_file("P502 Snew.host\nFNEW.EXE A7 \nXz.bin \nw25\n", "sub/tavrel.ini");
        cwd_ = std::filesystem::current_path().string();
    }
    // Expected output after any Alt+P with a non-empty line: the title with the path, then the
    // directory line between {02} and {07}.
    static std::string moved_to(const std::string& dir) {
        return "{T:[UDP]Connect to 127.0.0.1:23 path=" + dir +
               "}{02}\n\rCurrent work directory=\"" + dir + "\"\n\r{07}";
    }
    std::string cwd_;
};

TEST_F(SettingsWorkDir, AltPEntersTheDirectoryAndTakesItsSettings) {
    struct Row {
        std::string typed;
        std::string dir; // "" for the test directory itself
        bool new_settings;
    };
    const Row table[] = {
        {"sub", "sub", true},
        {"x:sub", "sub", true}, // no drive X here: the directory part still applies
        {"1:sub", "", false},   // no drive letter: nothing to change to
        {"missing", "", false}, // cannot be entered: no message
    };
    for (const Row& row : table) {
        // An earlier row may have changed directory, so each row starts from the test directory
        // again.
        std::filesystem::current_path(cwd_);
        // A new process state and Session per row, so settings read by an earlier row cannot carry
        // over.
        fresh_process();
        Session row_session;
        SettingsState& row_settings = row_session.settings_state;
        set_list(row_settings.values.auto_files, {"old.bin"});
        // Queued before the hot key, because Alt+P reads its path line from these keys.
        fake::push_keys(row.typed + "\r");
        handle_hot_key(row_session, alt_letter('P'));
        std::string dir = row.dir.empty() ? cwd_ : (std::filesystem::path(cwd_) / row.dir).string();
        EXPECT_EQ(std::filesystem::current_path().string(), dir) << row.typed;
        std::string shown = row.new_settings
                                ? "{02}\n\rAutoRun:NEW.EXE 7\n\rAutodownload files: z.bin\n\r{07}"
                                : "{02}\n\rAutoRun:\n\rAutodownload files: old.bin\n\r{07}";
        // Even when the directory could not be changed, the title, the directory line and the
        // settings display are still printed. In that case the old settings are shown.
        EXPECT_EQ(fake::output(), "New path={1F}" + row.typed + "{07}" + moved_to(dir) + shown)
            << row.typed;
        EXPECT_EQ(std::string(row_session.work_dir.work_dir), dir);
        EXPECT_EQ(std::string(row_settings.values.server_text),
                  row.new_settings ? "new.host" : DEFAULT_SERVER)
            << row.typed;
        // Without a new file the fresh session's defaults (DEFAULT_SERVER and port 23) remain.
        EXPECT_EQ(row_settings.values.server_port, row.new_settings ? 502 : 23) << row.typed;
    }
}

TEST_F(SettingsWorkDir, AltPWithAnEmptyLineChangesNothing) {
    fake::push_keys("\r");
    handle_hot_key(session, alt_letter('P'));
    // An empty line prints only the prompt and its line end: no title, directory or settings.
    EXPECT_EQ(fake::output(), "New path={1F}\n\r{07}");
    EXPECT_EQ(std::filesystem::current_path().string(), cwd_);
}

TEST_F(SettingsWorkDir, SettingsHotKeysOpenTheirEditors) {
    const struct {
        KeyCode key;
        std::string prompt;
    } table[] = {
        {fkey(2), "\nInput filename:"},
        {alt_fkey(2), "\n\rInput filename 1('*' or ',' or 'CR'to quit):"},
        {fkey(6), "\n\rInput parameters 1('*'or ',' to quit):"},
    };
    for (const auto& row : table) {
        // No keys are queued, so each editor meets the end of input at once.
        fake::reset();
        init_key_input();
        handle_hot_key(session, row.key);
        // rfind at position 0 tests that the output begins with the editor's first prompt.
        EXPECT_EQ(fake::output().rfind(row.prompt, 0), 0u) << row.prompt;
    }
}

} // namespace
