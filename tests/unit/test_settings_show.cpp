// The two displays of the settings, byte for byte with their colours.
#include "core/console.h"
#include "settings/settings.h"
#include "test_settings_fixture.h"

namespace {

class SettingsShow : public SettingsTest {};

// Each parameter is preceded by a space, so an empty program with "x" shows "AutoRun: x". Files
// are joined by spaces, and "None" appears when the list is empty. {07} closes every display.
TEST_F(SettingsShow, ShowSettingsInGreen) {
    struct Row {
        std::string program;
        std::vector<std::string> params, files;
        std::string output;
    };
    const Row table[] = {
        {"", {}, {}, "{02}\n\rAutoRun:\n\rAutodownload files: None\n\r{07}"},
        {"MAIN.EXE",
         {"1", "2"},
         {"a.bin"},
         "{02}\n\rAutoRun:MAIN.EXE 1 2\n\rAutodownload files: a.bin\n\r{07}"},
        {"", {"x"}, {"a", "b", "c"}, "{02}\n\rAutoRun: x\n\rAutodownload files: a b c\n\r{07}"},
    };
    for (const Row& row : table) {
        std::snprintf(settings_state.values.run_program, sizeof settings_state.values.run_program,
                      "%s", row.program.c_str());
        set_list(settings_state.values.run_params, row.params);
        set_list(settings_state.values.auto_files, row.files);
        // Only this row's display is compared, not what earlier rows printed.
        fake::clear_output();
        show_settings(settings_state);
        EXPECT_EQ(fake::output(), row.output) << row.program;
    }
}

// The display also ends each list at its first empty entry, so "3" and "b" are never shown.
TEST_F(SettingsShow, ListsStopAtTheFirstEmptyEntry) {
    set_list(settings_state.values.run_params, {"1", "", "3"});
    set_list(settings_state.values.auto_files, {"", "b"});
    show_settings(settings_state);
    EXPECT_EQ(fake::output(), "{02}\n\rAutoRun: 1\n\rAutodownload files: None\n\r{07}");
}

// This display sends no colour markers and adds the working-directory line. It also records the
// current path in session.work_dir.
TEST_F(SettingsShow, StartupSettingsInTheColourInForceWithTheDirectory) {
    std::snprintf(settings_state.values.run_program, sizeof settings_state.values.run_program,
                  "P.EXE");
    set_list(settings_state.values.run_params, {"5"});
    set_list(settings_state.values.auto_files, {"a.bin", "b.bin"});
    show_startup_settings(settings_state, session.work_dir);
    std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(fake::output(), "\n\rAutoRun:P.EXE 5\n\rAutodownload files: a.bin b.bin\n\r"
                              "\n\rCurrent work directory=\"" +
                                  cwd + "\"\n\r");
    EXPECT_EQ(std::string(session.work_dir.work_dir), cwd);
}

} // namespace
