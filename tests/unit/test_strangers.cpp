// Text from strangers shown as text, and what a refused or unreachable
// controller, a script that loops for ever and an armed download left at
// the end do.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/command_prompt.h"
#include "app/hot_keys.h"
#include "app/session.h"
#include "commands/script_runner.h"
#include "commands/slash_commands.h"
#include "commands/tokenizer.h"
#include "core/console.h"
#include "core/current_dir.h"
#include "core/download_requests.h"
#include "core/link.h"
#include "core/link_refused.h"
#include "core/receive.h"
#include "core/shared_records.h"
#include "core/unattended.h"
#include "core/visible_text.h"
#include "download/download.h"
#include "download/exchange.h"
#include "download/packet.h"
#include "download/transfer_result.h"
#include "fake_platform.h"
#include "fresh_process.h"
#include "keyboard/key_codes.h"
#include "keyboard/key_reader.h"
#include "receive_fixture.h"
#include "scratch_dir.h"
#include "session_calls.h"
#include "settings/settings.h"
#include "settings/settings_controller.h"
#include "token_count.h"

#ifndef _WIN32
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/protected_links.h"
#endif

namespace {

// Socket errors as the OS layer of this system reports them, and those an
// ICMP answer gives (on Windows only two: port unreachable and time
// exceeded).
#ifdef _WIN32
constexpr int REFUSED = 10054;          // WSAECONNRESET
constexpr int HOST_UNREACHABLE = 10065; // WSAEHOSTUNREACH
constexpr int NET_UNREACHABLE = 10051;  // WSAENETUNREACH
constexpr int AGAIN = 10035;            // WSAEWOULDBLOCK
constexpr int TOO_LONG = 10040;         // WSAEMSGSIZE
constexpr int NOT_A_SOCKET = 10038;     // WSAENOTSOCK
// Errors an ICMP answer to an earlier datagram can bring; the link test below expects the receive
// to survive every one of them.
const int FROM_ICMP[] = {10052 /* WSAENETRESET */, 10061 /* WSAECONNREFUSED */,
                         10064 /* WSAEHOSTDOWN */, PLAT_PATH_MTU};
#else
constexpr int REFUSED = ECONNREFUSED;
constexpr int HOST_UNREACHABLE = EHOSTUNREACH;
constexpr int NET_UNREACHABLE = ENETUNREACH;
constexpr int AGAIN = EAGAIN;
constexpr int TOO_LONG = EMSGSIZE;
constexpr int NOT_A_SOCKET = EBADF;
const int FROM_ICMP[] = {ENOPROTOOPT, EPROTO, ENONET, EHOSTDOWN, EOPNOTSUPP, PLAT_PATH_MTU};
#endif

// Returns what visible_text writes for the bytes, its return value being the length. The buffer
// assumes each input byte grows to at most VISIBLE_GROWTH output bytes, so inputs here stay under
// 64 bytes.
std::string shown(const std::string& bytes, VisibleMode mode) {
    char out[VISIBLE_GROWTH * 64 + 1];
    size_t n = visible_text(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out,
                            sizeof out, mode);
    return std::string(out, n);
}

// C0 controls and DEL are shown in caret form (ESC as ^[, DEL as ^?). A byte of 0x80 or more that
// is not part of a valid UTF-8 character is shown as M- and the form of its low seven bits, so
// 0xA9 becomes M-) and 0x9B becomes M-^[. Valid UTF-8 passes whole, except C1 controls coded as C2
// 80..9F, whose lead byte is dropped. keep_layout keeps TAB, CR, LF and BS, while one_line shows
// them as carets too.
TEST(VisibleText, EveryKindOfByte) {
    const struct {
        const char* what;
        std::string in;
        std::string layout; // keep_layout
        std::string line;   // one_line
    } table[] = {
        {"printable ASCII", "abc %s~", "abc %s~", "abc %s~"},
        {"TAB CR LF BS", "a\tb\r\n\b", "a\tb\r\n\b", "a^Ib^M^J^H"},
        {"NUL", std::string("a\0b", 3), "a^@b", "a^@b"},
        {"ESC, an OSC with BEL", "\x1b]0;x\x07", "^[]0;x^G", "^[]0;x^G"},
        {"SO SI ENQ", "\x0e\x0f\x05", "^N^O^E", "^N^O^E"},
        {"DEL", "\x7f", "^?", "^?"},
        {"raw C1: CSI, OSC, ST", "\x9b\x9d\x9c", "M-^[M-^]M-^\\", "M-^[M-^]M-^\\"},
        {"C1 in UTF-8: CSI, OSC, NEL", "\xc2\x9b\xc2\x9d\xc2\x85", "M-^[M-^]M-^E", "M-^[M-^]M-^E"},
        {"valid UTF-8 passes", "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"stray continuation byte", "\xa9", "M-)", "M-)"},
        {"lead byte without its continuation", "\xc3(", "M-C(", "M-C("},
        {"overlong NUL and slash", "\xc0\x80\xc1\xaf", "M-@M-^@M-AM-/", "M-@M-^@M-AM-/"},
        {"overlong three bytes", "\xe0\x80\xaf", "M-`M-^@M-/", "M-`M-^@M-/"},
        {"surrogate", "\xed\xa0\x80", "M-mM- M-^@", "M-mM- M-^@"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "M-tM-^PM-^@M-^@", "M-tM-^PM-^@M-^@"},
        {"0xFE 0xFF", "\xfe\xff", "M-~M-^?", "M-~M-^?"},
        {"a sequence cut at the end", "ok\xe2\x82", "okM-bM-^B", "okM-bM-^B"},
        {"C2 alone at the end (half a C1)", "x\xc2", "xM-B", "xM-B"},
        {"9B alone at the start (its other half)", "\x9by", "M-^[y", "M-^[y"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(shown(row.in, VisibleMode::keep_layout), row.layout) << row.what;
        EXPECT_EQ(shown(row.in, VisibleMode::one_line), row.line) << row.what;
    }
}

// On either console kind no byte a terminal acts on comes out: no C0 but the
// layout bytes, no DEL, and on an eight-bit console no byte 0x80..0x9F.
TEST(VisibleText, NoControlSurvivesAnyByte) {
    // Every single byte is tried in both modes. The output may hold only printable ASCII, the four
    // layout bytes, or, on an eight-bit console, bytes from 0xA0 up. EXPECT failures do not leave
    // the loop, so visible_utf8 is always put back to its default.
    for (bool utf8 : {true, false}) {
        visible_utf8 = utf8;
        for (int b = 0; b < 256; ++b) {
            std::string out = shown(std::string(1, static_cast<char>(b)), VisibleMode::keep_layout);
            for (unsigned char c : out) {
                bool layout = c == '\t' || c == '\r' || c == '\n' || c == '\b';
                // A lone high byte is never a whole UTF-8 character, so in UTF-8 mode no byte of
                // 0x80 or more may come out.
                bool character = c >= 0xA0 && !utf8; // a character of an eight-bit set
                EXPECT_TRUE((c >= 0x20 && c < 0x7F) || layout || character)
                    << "byte " << b << (utf8 ? " (UTF-8)" : " (eight-bit)");
            }
        }
    }
    visible_utf8 = true;
}

// With 6 bytes of room, 'a' and "^[" take three. "M-^[" would need four more plus the terminator,
// so it is left out whole rather than cut, and 3 comes back with the output terminated.
TEST(VisibleText, ACutOutputEndsAtAWholeCharacter) {
    char out[6];
    const unsigned char in[] = {'a', 0x1B, 0x9B, 'b'};
    EXPECT_EQ(visible_text(in, sizeof in, out, sizeof out, VisibleMode::keep_layout), 3u);
    EXPECT_STREQ(out, "a^[");
}

// An eight-bit console (a terminal in the C locale, xterm +u8; a Windows
// code page) takes every byte by itself: valid UTF-8 whose bytes fall in
// 0x80..0x9F would be C1 controls there ("\xc3\x9d" is OSC after a
// character).
TEST(VisibleText, EightBitConsoleShowsEveryC1Byte) {
    // In eight-bit mode each byte is judged alone: 0xC3 passes as a character of the set, while
    // the 0x9D after it is shown as M-^]. No row holds a layout byte, so both modes must give the
    // same text.
    const struct {
        const char* what;
        std::string in;
        std::string shown;
    } table[] = {
        {"C0 and DEL", "\x1b\x07\x7f", "^[^G^?"},
        {"raw CSI, OSC, ST", "\x9b\x9d\x9c", "M-^[M-^]M-^\\"},
        {"an OSC title in valid UTF-8",
         "\xc3\x9d"
         "2;TITLE\xc3\x9c",
         "\xc3M-^]2;TITLE\xc3M-^\\"},
        {"a C1 control in UTF-8", "\xc2\x9b", "\xc2M-^["},
        {"characters from 0xA0 up pass", "\xa0\xe9\xff", "\xa0\xe9\xff"},
    };
    // visible_utf8 is a global setting, put back to true at the end for the tests that follow.
    visible_utf8 = false;
    for (const auto& row : table) {
        EXPECT_EQ(shown(row.in, VisibleMode::keep_layout), row.shown) << row.what;
        EXPECT_EQ(shown(row.in, VisibleMode::one_line), row.shown) << row.what;
    }
    visible_utf8 = true;
}

// ------------------------------------------------ strangers' datagrams

using Strangers = ReceiveFixture;

// By source: what the controller sends stays raw, what anybody sends is
// shown. A C1 control split over two datagrams stays two halves.
TEST_F(Strangers, BySource) {
    // The string holds a screen clear, raw and UTF-8 C1 controls, other C0 controls and DEL, and
    // an OSC sequence ended by BEL. hostile_shown is how each path that shows text must print it.
    const std::string hostile = "\x1b[2J\x9b\x05\x0e\x7f\xc2\x9d"
                                "52;c;eA==\x07";
    const std::string hostile_shown = "^[[2JM-^[^E^N^?M-^]52;c;eA==^G";
    // Data from the controller link is printed raw between the {03} and {07} marks.
    on_link_data(session.log_state, session.run_state, datagram, put(hostile));
    EXPECT_EQ(fake::output(), "{03}" + hostile + "{07}");
    fake::clear_output();
    // On the port 23 path the string is shown as text, but a trailing backspace is printed as "\b
    // \b", which steps back, blanks and steps back.
    on_port23_data(session.log_state, session.run_state, datagram, put(hostile + "\b"));
    EXPECT_EQ(fake::output(), "{06}" + hostile_shown + "\b \b{07}");
    fake::clear_output();
    // A reply datagram gets a header naming its source address before the shown text.
    on_reply_datagram(datagram, put(hostile), 0);
    EXPECT_EQ(fake::output(), "{0A}\nReceive From:0.0.0.0\n{02}" + hostile_shown + "{07}");
    fake::clear_output();
    // Each datagram is shown by itself: 0xC2 at the end of the first becomes M-B, and 0x9B at the
    // start of the second becomes M-^[, so the two are never joined into one C1 control.
    on_port23_data(session.log_state, session.run_state, datagram, put("a\xc2"));
    on_port23_data(session.log_state, session.run_state, datagram,
                   put("\x9b"
                       "2J"));
    EXPECT_EQ(fake::output(), "{06}aM-B{07}{06}M-^[2J{07}");
}

// Both shared strings are written under their own locks. controller_shown and show_title must turn
// their controls into text, and the title joins the caption and the work directory into one
// {T:...} mark.
TEST_F(Strangers, SettingsValuesAndDirectoriesAreShownAsText) {
    {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        std::strcpy(settings_state.values.server_text, "h\x1b]0;x\x07");
    }
    // Room for SERVER_TEXT_SIZE bytes, each grown by at most VISIBLE_GROWTH, plus the terminator.
    char server[VISIBLE_GROWTH * SERVER_TEXT_SIZE + 1];
    int port = 0;
    controller_shown(settings_state, server, sizeof server, &port);
    EXPECT_STREQ(server, "h^[]0;x^G");
    set_connection_caption("[UDP]Connect to 1.2.3.4:23");
    {
        std::lock_guard<std::mutex> guard(session.work_dir.lock);
        std::strcpy(session.work_dir.work_dir, "/tmp/d\x1b]0;x\x07\xc2\x9b");
    }
    show_title(session.work_dir);
    EXPECT_EQ(fake::output(), "{T:[UDP]Connect to 1.2.3.4:23 path=/tmp/d^[]0;x^GM-^[}");
}

// A file name, typed or from the settings, and a script's words are shown
// with their controls as text in every line that names them.
TEST_F(Strangers, FileNamesInMessagesAreShownAsText) {
    // Each row starts from a fresh process with output cleared. Its output must hold every listed
    // line, with the name's controls shown as text.
    const std::string name = "n\x1b]0;x\x07.bin";
    const std::string shown = "n^[]0;x^G.bin";
    const std::string long_name = name + std::string(20, 'z');
    // Each script gets a new ScratchDir, is written as s.F4, and is run with run_slash_command
    // handling its slash lines.
    auto run_script_text = [&](const std::string& text) {
        ScratchDir scratch;
        std::ofstream("s.F4", std::ios::binary) << text;
        run_script_file(session, "s.F4", run_slash_command);
    };
    const struct {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> lines;
    } table[] = {
        {"a download of a missing file",
         [&] {
             // The name is copied into a FILE_NAME_SIZE buffer, the form download_file_named
             // takes.
             char file[FILE_NAME_SIZE];
             std::snprintf(file, sizeof file, "%s", name.c_str());
             download_file_named(session, file);
         },
         {"Cannot open file:" + shown}},
        {"a missing script",
         [&] { run_script_file(session, name.c_str(), run_slash_command); },
         {"Can not open the file : " + shown}},
        {"the series' list (Alt+F9)",
         [&] {
             std::snprintf(settings_state.values.auto_files[0], LIST_ENTRY_SIZE, "%s",
                           name.c_str());
             handle_hot_key(session, alt_fkey(9));
         },
         {"[0=" + shown + "]"}},
        {"an unknown command word in a script",
         [&] { run_script_text("/" + name + "\n"); },
         {"[CMD Error: unknown command: " + shown + "]"}},
        {"an undefined variable",
         [&] { run_script_text("//P:" + name + "\n"); },
         {"[variable " + shown + " IS NOT DEFINED]"}},
        {"a defined variable",
         [&] { run_script_text("//I:" + name + "=3\n//P:" + name + "\n"); },
         {"[" + shown + "=3]"}},
        {"an over-long label and variable name",
         [&] { run_script_text("//L:" + long_name + "\n//I:" + long_name + "=1\n"); },
         {"[CMD Error: label name over 19 characters:" + shown + std::string(20, 'z') + "]",
          "[CMD Error: variable name over 19 characters:" + shown + std::string(20, 'z') + "]"}},
        {"a log that cannot be opened",
         [&] { start_logging(session.log_state, ("no-such-dir/" + name).c_str()); },
         {"start log data to file:no-such-dir/" + shown,
          "Can not open file no-such-dir/" + shown + " for write."}},
    };
    for (const auto& row : table) {
        fresh_process();
        fake::clear_output();
        row.act();
        std::string out = fake::output();
        // Beyond the listed lines, any raw ESC anywhere in the output fails the row.
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << row.what << ": " << out;
        for (const std::string& line : row.lines)
            EXPECT_NE(out.find(line), std::string::npos) << row.what << ": " << out;
    }
}

// ------------------------------------------- a refused or unreachable link

TEST_F(Strangers, RefusedLinkSurvivesWithOneLineAndAnUnattendedRunFails) {
    // Refusals, unreachable hosts, a would-block and every ICMP error leave the receive running; a
    // datagram too long and a bad socket do not. Across all of these, "cannot be reached" is
    // printed just once, and the unattended run's code becomes EXIT_LINK_FAILED.
    session.run_state.options.keys_from_pipe = true; // unattended
    const struct {
        int error;
        bool survives;
    } table[] = {
        {REFUSED, true}, {HOST_UNREACHABLE, true}, {NET_UNREACHABLE, true},
        {AGAIN, true},   {TOO_LONG, false},        {NOT_A_SOCKET, false},
    };
    for (const auto& row : table)
        EXPECT_EQ(link_receive_survives(session.link, session.run_state, row.error), row.survives)
            << row.error;
    for (int error : FROM_ICMP)
        EXPECT_TRUE(link_receive_survives(session.link, session.run_state, error)) << error;
    std::string out = fake::output();
    EXPECT_NE(out.find("cannot be reached"), std::string::npos) << out;
    EXPECT_EQ(out.find("cannot be reached"), out.rfind("cannot be reached")) << "one line";
    EXPECT_EQ(run_exit_code(session.run_state), EXIT_LINK_FAILED);
    // Hearing from the controller re-arms the message, so the next refusal prints it again.
    note_controller_heard(session.link);
    fake::clear_output();
    EXPECT_TRUE(link_receive_survives(session.link, session.run_state, REFUSED));
    EXPECT_NE(fake::output().find("cannot be reached"), std::string::npos)
        << "told again once the controller was heard from";
}

// A refused receive during the exchange makes exchange_packet return -1 and ends the transfer as
// receive_error. The reason names the stage reached and the block count, and the printed line uses
// the "cannot be reached" wording rather than "recv() failed".
TEST_F(Strangers, RefusedLinkEndsATransferInWords) {
    note_controller_heard(session.link);
    begin_transfer_result(session.download.transfer_result, "P.BIN");
    // The fake's next receive fails with REFUSED.
    fake::push_receive_error(REFUSED);
    EXPECT_EQ(exchange_packet(session, session.download.download_packet), -1);
    EXPECT_EQ(session.download.transfer_result.end, TransferEnd::receive_error);
    char reason[160];
    describe_transfer_end(session.download.transfer_result, reason, sizeof reason);
    EXPECT_STREQ(reason, "the controller could not be reached at the file information (0 blocks)");
    EXPECT_NE(fake::output().find("cannot be reached"), std::string::npos) << fake::output();
    EXPECT_EQ(fake::output().find("recv() failed"), std::string::npos) << fake::output();
}

// ------------------------------------------------- the settings file's route

#ifndef _WIN32
// The settings link is followed as the kernel follows a link under
// fs.protected_symlinks: never another user's link in a sticky
// world-writable directory, unless the directory is that user's.
TEST(SettingsLink, FollowedOnlyWhereTheKernelWould) {
    // Another user's link is refused only in a directory that has both the sticky bit (01000) and
    // write for others (0002) and is not owned by the link's owner. Lacking either bit, or owning
    // the link, lets it be followed.
    const uid_t me = 1000, other = 1001;
    const struct {
        const char* what;
        uid_t link_owner;
        mode_t dir_mode;
        uid_t dir_owner;
        bool followed;
    } table[] = {
        {"my link in /tmp", me, 01777, 0, true},
        {"another's link in /tmp", other, 01777, 0, false},
        {"another's link in his own sticky directory", other, 01777, other, true},
        {"another's link in a directory not sticky", other, 0777, 0, true},
        {"another's link in a sticky directory not world-writable", other, 01775, 0, true},
    };
    for (const auto& row : table)
        EXPECT_EQ(link_followable(me, row.link_owner, row.dir_mode, row.dir_owner), row.followed)
            << row.what;
}

// The same with real files, and a read-only tavrel.ini: refused in one line,
// the file and the one the link names unchanged, the settings kept in
// memory. Links owned by a second user need root outside a user namespace
// (lchown); where that cannot be done those rows say so and are left out.
TEST_F(Strangers, SettingsFileRefusedWhereItMustNotBeReplaced) {
    // Each row builds its own directory dN with a target at elsewhere/file holding FKEPT.BIN,
    // writes the settings with run_program set to NEW.BIN, and reads the file back. A write shows
    // as FNEW.BIN in the file, a refusal as the old contents.
    ScratchDir scratch;
    namespace fs = std::filesystem;
    const uid_t nobody = 65534;
    const struct {
        const char* what;
        bool link_of_another; // tavrel.ini a link to elsewhere/file owned by `nobody`
        mode_t dir_mode;
        bool dir_of_another;
        mode_t file_mode;
        bool refused;
    } table[] = {
        {"a read-only file", false, 0755, false, 0444, true},
        {"a writable file", false, 0755, false, 0644, false},
        {"another's link in a sticky world-writable directory", true, 01777, false, 0644, true},
        {"another's link in his own sticky directory", true, 01777, true, 0644, false},
        {"another's link in a directory not sticky", true, 0777, false, 0644, false},
    };
    int row_number = 0;
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        fresh_process();
        // row_number grows for skipped rows too, so every row gets a directory no earlier row
        // touched.
        const std::string dir = "d" + std::to_string(row_number++);
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir + "/elsewhere").c_str(), 0755), 0);
        const std::string kept = "FKEPT.BIN\n";
        const std::string file =
            row.link_of_another ? dir + "/elsewhere/file" : dir + "/tavrel.ini";
        std::ofstream(file, std::ios::binary) << kept;
        ASSERT_EQ(chmod(file.c_str(), row.file_mode), 0);
        if (row.link_of_another) {
            ASSERT_EQ(symlink("elsewhere/file", (dir + "/tavrel.ini").c_str()), 0);
            // Giving the link to nobody (65534) needs privilege. Without it the row is skipped
            // before the directory's mode or owner is changed.
            if (lchown((dir + "/tavrel.ini").c_str(), nobody, nobody) != 0) {
                std::printf("note: %s left out: no second user here (%s)\n", row.what,
                            std::strerror(errno));
                continue;
            }
            if (row.dir_of_another) {
                ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
            }
        }
        ASSERT_EQ(chmod(dir.c_str(), row.dir_mode), 0);
        // write_settings writes tavrel.ini in the current directory, so the test steps into the
        // row's directory and back out.
        fs::current_path(dir);
        std::strcpy(settings_state.values.run_program, "NEW.BIN");
        write_settings(settings_state);
        fs::current_path("..");
        std::ifstream in(file, std::ios::binary);
        std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string out = fake::output();
        // A refusal prints the platform's text for EACCES, leaves the file as it was, and keeps
        // settings_dirty at 1, so the change is still due. In every row the new value stays in
        // memory.
        if (row.refused) {
            EXPECT_NE(out.find(std::string("Can not write the settings file tavrel.ini: ") +
                               plat_error_text(EACCES)),
                      std::string::npos)
                << out;
            EXPECT_EQ(now, kept);
            EXPECT_EQ(settings_state.settings_dirty, 1);
        } else {
            EXPECT_EQ(out.find("Can not write"), std::string::npos) << out;
            EXPECT_NE(now.find("FNEW.BIN"), std::string::npos) << now;
        }
        EXPECT_STREQ(settings_state.values.run_program, "NEW.BIN");
        // Back to 0755 so the directory can be entered and emptied after the loop.
        chmod(dir.c_str(), 0755);
    }
}
#endif

// --------------------------------------------------- exit codes at the end

// A request still waiting at the end: refused in words, and the code of an
// unattended run says so.
TEST_F(Strangers, ARequestLeftAtTheEndOfARun) {
    // An unattended run with a request still waiting ends with EXIT_NEVER_ASKED, or
    // EXIT_TRANSFER_FAILED for a typed name. With nothing waiting, or in an attended run, the code
    // stays EXIT_OK. The "[Not sent" line depends only on whether a request waited.
    const struct {
        bool unattended;
        bool any; // a request is waiting
        RequestKind kind;
        int code;
    } table[] = {
        {true, true, RequestKind::hot_key, EXIT_NEVER_ASKED},
        {true, true, RequestKind::load, EXIT_NEVER_ASKED},
        {true, true, RequestKind::series, EXIT_NEVER_ASKED},
        {true, true, RequestKind::typed_name, EXIT_TRANSFER_FAILED},
        {true, false, RequestKind::hot_key, EXIT_OK},
        {false, true, RequestKind::hot_key, EXIT_OK},
    };
    for (const auto& row : table) {
        fresh_process();
        Session row_session;
        row_session.run_state.options.keys_from_pipe = row.unattended;
        if (row.any) {
            DownloadRequest request;
            request.kind = row.kind;
            std::strcpy(request.name, "X.BIN");
            // Only kinds that wait for the controller's trigger carry the command that would be
            // sent.
            if (waits_for_trigger(row.kind)) std::strcpy(request.command, "LOAD\r");
            uint32_t id = 0;
            row_session.download_requests.push(request, &id);
        }
        refuse_waiting_requests(row_session.download_requests, row_session.run_state);
        EXPECT_EQ(run_exit_code(row_session.run_state), row.code) << static_cast<int>(row.kind);
        EXPECT_EQ(fake::output().find("[Not sent") != std::string::npos, row.any) << fake::output();
    }
}

// ---------------------------------------------- a script that loops for ever

class EndlessScript : public ::testing::Test {
  protected:
    // The script jumps back to its label after each /senddata x, so it never ends by itself. Both
    // tests expect fewer than 1000 datagrams, so the stop must come from the keys, not from the
    // 30000-line bound.
    void SetUp() override {
        fresh_process();
        scratch_.emplace();
        // A bound, so that a runner that never looks at the keys still ends.
        session.command_limits.script_line_limit = 30000;
        std::ofstream("loop.F4", std::ios::binary) << "//L:a\n/senddata x\n//G:a\n";
    }
    void TearDown() override { scratch_.reset(); }
    void run() {
        TokenLine line;
        ASSERT_EQ(token_count(line, "/run loop.F4"), 2);
        run_script(session, line.tokens(), run_slash_command);
    }
    Session session;
    std::optional<ScratchDir> scratch_;
};

// Esc ends the script without quitting, and the runner leaves the 'k' typed before it for
// read_key().
TEST_F(EndlessScript, EscStopsItAndOtherKeysWaitForAfterIt) {
    fake::push_keys("k\x1b"); // the input ends there: Esc is whole at once
    run();
    EXPECT_TRUE(session.script_state.script_stop_requested);
    EXPECT_LT(fake::sent().size(), 1000u); // stopped within 1000 lines
    EXPECT_FALSE(session.modes.quit_requested);
    EXPECT_EQ(read_key(), 'k');
}

// Esc followed by x is read as Alt+X: the runner stops and asks to quit.
TEST_F(EndlessScript, AltXQuits) {
    fake::push_keys("\x1bx");
    run();
    EXPECT_TRUE(session.modes.quit_requested);
    EXPECT_LT(fake::sent().size(), 1000u);
}

} // namespace
