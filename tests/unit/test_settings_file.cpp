// Reading "tavrel.ini" at start and after a directory change, and writing it
// back byte for byte.
#include <cstring>

#include "settings/settings.h"
#include "test_settings_fixture.h"

namespace {

struct Values {
    std::string server;
    int port;
    std::string program;
    std::vector<std::string> params;
    std::vector<std::string> files;
    int w;
};

// What every row starts from: nothing at the defaults, so that a field a
// token must not touch shows it.
const Values PRESET = {"old.host", 4321, "old.exe", {"p1", "p2"}, {"f1", "f2"}, 9};

class SettingsFile : public SettingsTest {
  protected:
    void preset(const Values& v) {
        std::snprintf(settings_state.values.server_text, sizeof settings_state.values.server_text,
                      "%s", v.server.c_str());
        settings_state.values.server_port = v.port;
        std::snprintf(settings_state.values.run_program, sizeof settings_state.values.run_program,
                      "%s", v.program.c_str());
        set_list(settings_state.values.run_params, v.params);
        set_list(settings_state.values.auto_files, v.files);
        settings_state.values.w_setting = v.w;
    }
    static Values values_of(const SettingsState& settings) {
        const SettingsValues& v = settings.values;
        return {v.server_text,      v.server_port,      v.run_program,
                list(v.run_params), list(v.auto_files), v.w_setting};
    }
    Values now() const { return values_of(settings_state); }
};

void expect_values(const Values& got, const Values& want, const std::string& where) {
    EXPECT_EQ(got.server, want.server) << where;
    EXPECT_EQ(got.port, want.port) << where;
    EXPECT_EQ(got.program, want.program) << where;
    EXPECT_EQ(got.params, want.params) << where;
    EXPECT_EQ(got.files, want.files) << where;
    EXPECT_EQ(got.w, want.w) << where;
}

std::string n_chars(size_t n, char c = 'x') {
    return std::string(n, c);
}

// Each row goes through both readers from the same preset, and the two can differ. A bare or
// non-numeric P leaves the port alone at start but sets it to 0 on reload. A bare S clears the
// server only on reload. A w value is taken only at start. Both readers empty the A and X lists
// when the file names none.
TEST_F(SettingsFile, TokensAtStartAndOnReload) {
    const std::string s127 = n_chars(127, 'h');
    const std::string f119 = n_chars(119, 'f');
    const std::string a19 = n_chars(19, 'a');
    // One file's bytes with the complete state expected after each reader; fields the file does
    // not set must still show the PRESET value.
    struct Row {
        std::string name;
        std::string file;
        Values at_start;
        Values on_reload;
    };
    // Short alias so the rows can name the untouched preset fields compactly.
    const Values& o = PRESET;
    // The limits here are 127 characters for S, 119 for F and 19 for A and X. A token of up to 80
    // characters is read whole, and a longer one is skipped whole. For example, in "A"+200 x+"P99
    // P7" the P99 never becomes a token, so the port ends as 7.
    const Row table[] = {
        {"port and one file",
         "p502\nXa.bin\n",
         {o.server, 502, o.program, {}, {"a.bin"}, 9},
         {o.server, 502, o.program, {}, {"a.bin"}, 9}},
        {"twelve parameters",
         "A1 A2 A3 A4 A5 A6 A7 A8 A9 A10 A11 A12",
         {o.server, o.port, o.program, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, {}, 9},
         {o.server, o.port, o.program, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, {}, 9}},
        {"P alone",
         "P",
         {o.server, 4321, o.program, {}, {}, 9},
         {o.server, 0, o.program, {}, {}, 9}},
        {"P not a number",
         "Pabc",
         {o.server, 4321, o.program, {}, {}, 9},
         {o.server, 0, o.program, {}, {}, 9}},
        {"P signed, digits up to the first other",
         "P-12x",
         {o.server, -12, o.program, {}, {}, 9},
         {o.server, -12, o.program, {}, {}, 9}},
        {"S alone",
         "S",
         {o.server, o.port, o.program, {}, {}, 9},
         {"", o.port, o.program, {}, {}, 9}},
        {"W30",
         "W30",
         {o.server, o.port, o.program, {}, {}, 30},
         {o.server, o.port, o.program, {}, {}, 9}},
        {"F alone", "F", {o.server, o.port, "", {}, {}, 9}, {o.server, o.port, "", {}, {}, 9}},
        {"key is the first character only",
         "Foo.exe Second",
         {"econd", o.port, "oo.exe", {}, {}, 9},
         {"econd", o.port, "oo.exe", {}, {}, 9}},
        {"keys in either case, line ends mean nothing",
         "s10.0.0.1\r\nfMAIN.EXE\taONE xTWO\r\nw7 P8",
         {"10.0.0.1", 8, "MAIN.EXE", {"ONE"}, {"TWO"}, 7},
         {"10.0.0.1", 8, "MAIN.EXE", {"ONE"}, {"TWO"}, 9}},
        {"unknown keys skipped",
         "Zzz #comment 1",
         {o.server, o.port, o.program, {}, {}, 9},
         {o.server, o.port, o.program, {}, {}, 9}},
        {"an empty A or X takes no place",
         "A A5 X Xb",
         {o.server, o.port, o.program, {"5"}, {"b"}, 9},
         {o.server, o.port, o.program, {"5"}, {"b"}, 9}},
        // Values that do not fit their field are refused whole.
        {"A value of 20 refused, 19 taken",
         "A" + n_chars(20) + " A" + a19 + " X" + n_chars(20) + " Xz",
         {o.server, o.port, o.program, {a19}, {"z"}, 9},
         {o.server, o.port, o.program, {a19}, {"z"}, 9}},
        {"80-character token holding an A value",
         "A" + n_chars(79) + " A5",
         {o.server, o.port, o.program, {"5"}, {}, 9},
         {o.server, o.port, o.program, {"5"}, {}, 9}},
        {"80-character server token read whole",
         "S" + n_chars(79, 's'),
         {n_chars(79, 's'), o.port, o.program, {}, {}, 9},
         {n_chars(79, 's'), o.port, o.program, {}, {}, 9}},
        {"F value of 120 refused",
         "F" + n_chars(120),
         {o.server, o.port, o.program, {}, {}, 9},
         {o.server, o.port, o.program, {}, {}, 9}},
        {"F value of 119 taken",
         "F" + f119,
         {o.server, o.port, f119, {}, {}, 9},
         {o.server, o.port, f119, {}, {}, 9}},
        {"S value of 128 refused",
         "S" + n_chars(128),
         {o.server, o.port, o.program, {}, {}, 9},
         {o.server, o.port, o.program, {}, {}, 9}},
        {"S value of 127 taken",
         "S" + s127,
         {s127, o.port, o.program, {}, {}, 9},
         {s127, o.port, o.program, {}, {}, 9}},
        // A long token is skipped whole: its tail is never read as a token.
        {"long token never split",
         "A" + n_chars(200) + "P99 P7",
         {o.server, 7, o.program, {}, {}, 9},
         {o.server, 7, o.program, {}, {}, 9}},
        {"NUL byte refuses its token",
         std::string("P5\0 Fa\0b Xc.bin S\0", 18),
         {o.server, o.port, o.program, {}, {"c.bin"}, 9},
         {o.server, o.port, o.program, {}, {"c.bin"}, 9}},
        {"empty file",
         "",
         {o.server, o.port, o.program, {}, {}, 9},
         {o.server, o.port, o.program, {}, {}, 9}},
    };
    // The preset is restored before each reader so reload is judged against the same start, not
    // against what read_settings left behind.
    for (const Row& row : table) {
        write_file(row.file);
        preset(PRESET);
        read_settings(settings_state);
        expect_values(now(), row.at_start, row.name + " (start)");
        preset(PRESET);
        reload_settings(settings_state);
        expect_values(now(), row.on_reload, row.name + " (reload)");
    }
    // Checked once after all rows: neither reader printed anything for any of the files, including
    // the refused values.
    EXPECT_EQ(fake::output(), ""); // reading is silent
}

// A missing file differs from an empty one. Here even the lists keep p1, p2 and f1, f2, while the
// empty-file row above ends with both lists empty.
TEST_F(SettingsFile, NoFileChangesNothing) {
    preset(PRESET);
    read_settings(settings_state);
    expect_values(now(), PRESET, "start");
    reload_settings(settings_state);
    expect_values(now(), PRESET, "reload");
    EXPECT_EQ(fake::output(), "");
}

// list() stops at the first empty entry. Without clearing, entries "2".."4" and "b","c" would
// still show after "9" and "z", so this proves reload clears the entries behind the file's last
// one.
TEST_F(SettingsFile, ReloadReplacesTheListsOfALongerFile) {
    set_list(settings_state.values.run_params, {"1", "2", "3", "4"});
    set_list(settings_state.values.auto_files, {"a", "b", "c"});
    write_file("A9 Xz\n");
    reload_settings(settings_state);
    EXPECT_EQ(list(settings_state.values.run_params), std::vector<std::string>{"9"});
    EXPECT_EQ(list(settings_state.values.auto_files), std::vector<std::string>{"z"});
}

// Each A and X entry is followed by a space, and an empty program still writes "F ". An empty X
// list leaves an empty line before the w line, as in "P23 S…\nF A5 \n\nw25\n".
TEST_F(SettingsFile, WrittenFormByteForByte) {
    const std::string dflt = DEFAULT_SERVER;
    struct Row {
        std::string name;
        Values values;
        std::string file;
    };
    const Row table[] = {
        {"defaults and one parameter",
         {dflt, 23, "", {"5"}, {}, 25},
         "P23 S" + dflt + "\nF A5 \n\nw25\n"},
        {"everything",
         {"127.0.0.1", -7, "MAIN.EXE", {"1", "two"}, {"a.bin", "b.bin"}, 30},
         "P-7 S127.0.0.1\nFMAIN.EXE A1 Atwo \nXa.bin Xb.bin \nw30\n"},
        {"empty server", {"", 0, "", {}, {}, 25}, "P0 S\nF \n\nw25\n"},
        {"ten of each",
         {"h",
          1,
          "p",
          {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
          {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
          2},
         "P1 Sh\nFp A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 \nX0 X1 X2 X3 X4 X5 X6 X7 X8 X9 \nw2\n"},
    };
    for (const Row& row : table) {
        preset(row.values);
        // Set first so the check below shows that a successful write clears the flag to 0.
        settings_state.settings_dirty = true;
        write_settings(settings_state);
        // text_lines is applied to the expected text as well, so the comparison is exact bytes.
        EXPECT_EQ(read_file(), text_lines(row.file)) << row.name;
        EXPECT_EQ(settings_state.settings_dirty, 0) << row.name;
    }
    EXPECT_EQ(fake::output(), "");
}

// Entry 1 is left empty, so writing stops there and entry 2 ("hidden") never reaches the file.
TEST_F(SettingsFile, EntriesBehindTheEndOfAListAreNotWritten) {
    std::snprintf(settings_state.values.auto_files[0], LIST_ENTRY_SIZE, "a.bin");
    std::snprintf(settings_state.values.auto_files[2], LIST_ENTRY_SIZE, "hidden");
    write_settings(settings_state);
    EXPECT_EQ(read_file(),
              text_lines("P23 S" + std::string(DEFAULT_SERVER) + "\nF \nXa.bin \nw25\n"));
}

// Every string is at the longest length the reader accepts (127, 119, 19), with a five-digit and a
// negative number. Any length or sign lost on either side breaks the round trip.
TEST_F(SettingsFile, WhatIsWrittenReadsBack) {
    const Values full = {n_chars(127, 's'),       65535, n_chars(119, 'f'), {n_chars(19, 'a'), "2"},
                         {n_chars(19, 'x'), "y"}, -3};
    preset(full);
    write_settings(settings_state);
    // A second, default-constructed state, so the values can only have come from the file.
    SettingsState fresh;
    read_settings(fresh);
    expect_values(values_of(fresh), full, "round trip");
}

TEST_F(SettingsFile, AFileThatCannotBeWrittenIsReported) {
    // A directory in the file's place cannot be opened for writing, even by
    // the superuser.
    std::filesystem::create_directory("tavrel.ini");
    preset(PRESET);
    // Cleared first so the check below shows the failed write sets the flag rather than leaving an
    // old value.
    settings_state.settings_dirty = false;
    write_settings(settings_state);
    EXPECT_EQ(fake::output(), "Can not write the settings file tavrel.ini: Not a regular file\n");
    // A failed write leaves the settings marked as unsaved and keeps every value in memory.
    EXPECT_EQ(settings_state.settings_dirty, 1); // the settings are not stored yet
    expect_values(now(), PRESET, "memory kept");
}

} // namespace
