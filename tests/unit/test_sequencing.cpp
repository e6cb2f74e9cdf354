// What a download request starts and what follows it: the file chosen, the
// run command in pieces, the auto-download series; the run command in one
// datagram; the Alt+E name prompt.
#include "app/serve_request.h"
#include "core/download_requests.h"
#include "download/file_name_prompt.h"
#include "session_calls.h"
#include "test_download_support.h"

using namespace dltest;

namespace {

using Datagrams = std::vector<std::string>;

// Builds on dltest's Fixture. SetUp writes PROG.BIN and LOADED.BIN into a scratch directory, so
// the names used by the hot-key, load and typed-name requests exist.
class Sequencing : public Fixture {
  protected:
    ScratchFiles dir;

    void SetUp() override {
        Fixture::SetUp();
        for (const char* name : {"PROG.BIN", "LOADED.BIN"}) dir.write(name, "program");
    }
    // Both helpers write the settings under text_lock, and snprintf truncates each value to its
    // slot's size.
    static void set_params(SettingsState& settings_state, const std::vector<std::string>& params) {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        // Only the first params.size() slots are written; the rest keep what the session already
        // holds.
        for (size_t i = 0; i < params.size(); ++i)
            snprintf(settings_state.values.run_params[i],
                     sizeof settings_state.values.run_params[i], "%s", params[i].c_str());
    }
    static void set_auto_files(SettingsState& settings_state, int n) {
        std::lock_guard<std::mutex> guard(settings_state.text_lock);
        // Entries are named F0.BIN, F1.BIN and so on, so series index i maps to F<i>.BIN.
        for (int i = 0; i < n; ++i)
            snprintf(settings_state.values.auto_files[i],
                     sizeof settings_state.values.auto_files[i], "F%d.BIN", i);
    }
    static DownloadRequest request(RequestKind kind, AfterTransfer after = AfterTransfer::nothing,
                                   const char* name = "", int series_index = 0) {
        // Builds a request of the given kind with its after-transfer step, series position and
        // name, the name truncated to its buffer.
        DownloadRequest r;
        r.kind = kind;
        r.after = after;
        r.series_index = series_index;
        snprintf(r.name, sizeof r.name, "%s", name);
        return r;
    }
    // The name in the information packet of each download.
    static std::vector<std::string> names_sent() {
        std::vector<std::string> names;
        // Packets whose count_of is 29 are taken as information packets, and the name is read
        // starting two bytes in.
        for (auto& p : packets())
            if (count_of(p) == 29) names.push_back(p.c_str() + 2);
        return names;
    }
};

// Each request carries what follows its own transfer: F8 the file's name,
// F10 "runr", F9 and Alt+F10 nothing.
TEST_F(Sequencing, AfterTheDownload) {
    const AfterTransfer name = AfterTransfer::send_name, runr = AfterTransfer::send_runr,
                        none = AfterTransfer::nothing;
    // The run command goes out in pieces: the file name or runr, then a blank and each parameter
    // as separate datagrams, and "\r" last. F9 sends nothing after its transfer.
    const struct {
        const char* what;
        AfterTransfer after;
        std::vector<std::string> params;
        Datagrams sent_after;
    } table[] = {
        {"F8 with parameters", name, {"5", "abc"}, {"PROG.BIN", " ", "5", " ", "abc", "\r"}},
        {"F8 without", name, {}, {"PROG.BIN", "\r"}},
        {"F10 with parameters", runr, {"1", "2"}, {"runr", " ", "1", " ", "2", "\r"}},
        {"F10 without", runr, {}, {"runr", "\r"}},
        {"F9", none, {"7"}, {}},
        {"ten full parameters",
         name,
         {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "1234567890123456789"},
         {"PROG.BIN", " ",  "p0", " ",  "p1", " ",  "p2",
          " ",        "p3", " ",  "p4", " ",  "p5", " ",
          "p6",       " ",  "p7", " ",  "p8", " ",  "1234567890123456789",
          "\r"}},
        {"the list ends at the first empty entry",
         name,
         {"a", "", "c"},
         {"PROG.BIN", " ", "a", "\r"}},
    };
    // In pieces, ten 19-character parameters all go out whole. The list stops at the first empty
    // entry, so c after an empty one is never sent.
    for (auto& row : table) {
        // Each row gets a fresh process and its own Session so nothing from the previous row
        // carries over. Two acknowledgements are queued for the transfer.
        fresh_process();
        Session row_session;
        SettingsState& row_settings = row_session.settings_state;
        set_text(row_settings, row_settings.values.run_program,
                 sizeof row_settings.values.run_program, "PROG.BIN");
        set_params(row_settings, row.params);
        push_acks(2);
        serve_download_request(row_session, request(RequestKind::hot_key, row.after));
        // Exactly one file was offered, and it is the program name.
        EXPECT_EQ(names_sent(), std::vector<std::string>{"PROG.BIN"}) << row.what;
        EXPECT_EQ(after_packets(), row.sent_after) << row.what;
    }
}

// The name is the request's own: what the settings or another request hold
// meanwhile does not change it.
TEST_F(Sequencing, TheFileChosen) {
    // The series row reads entry 1 of three, F1.BIN. The load and typed-name rows send their own
    // name even though run_program holds PROG.BIN.
    const struct {
        const char* what;
        DownloadRequest request;
        const char* sent;
    } table[] = {
        {"hot key: the program", request(RequestKind::hot_key), "PROG.BIN"},
        {"load command: its own name",
         request(RequestKind::load, AfterTransfer::nothing, "LOADED.BIN"), "LOADED.BIN"},
        {"Alt+E: the name typed",
         request(RequestKind::typed_name, AfterTransfer::nothing, "LOADED.BIN"), "LOADED.BIN"},
        {"series: its entry", request(RequestKind::series, AfterTransfer::nothing, "", 1),
         "F1.BIN"},
    };
    for (auto& row : table) {
        fresh_process();
        Session row_session;
        SettingsState& row_settings = row_session.settings_state;
        // Written in each row because the series entry must exist for its transfer to send a name.
        dir.write("F1.BIN", "series");
        set_auto_files(row_settings, 3);
        set_text(row_settings, row_settings.values.run_program,
                 sizeof row_settings.values.run_program, "PROG.BIN");
        push_acks(2);
        serve_download_request(row_session, row.request);
        EXPECT_EQ(names_sent(), std::vector<std::string>{row.sent}) << row.what;
    }
}

TEST_F(Sequencing, FailedTransferStillRuns) {
    set_text(settings_state, settings_state.values.run_program,
             sizeof settings_state.values.run_program, "GONE.BIN");
    // One acknowledgement: only the packet with count 0 goes out, since GONE.BIN does not exist.
    push_acks(1);
    serve_download_request(session, request(RequestKind::hot_key, AfterTransfer::send_name));
    ASSERT_EQ(packets().size(), 1u);
    EXPECT_EQ(count_of(packets()[0]), 0u);
    EXPECT_NE(fake::output().find("Cannot open file:GONE.BIN"), std::string::npos);
    // In the interactive case, the run command still follows the failed transfer.
    EXPECT_EQ(after_packets(), (Datagrams{"GONE.BIN", "\r"}));
}

// An unattended run stops at a failed transfer, as `set -e` stops a shell
// script: F8's run command is not sent (the controller would run the program
// it held before) and a series asks for no further file. --keep-going, and
// the interactive program, go on as above.
TEST_F(Sequencing, FailedTransferStopsAnUnattendedRun) {
    // The series row with --keep-going sends nothing after its transfer yet is not stopped, so the
    // next file is still asked for.
    const struct {
        const char* what;
        bool unattended, keep_going;
        RequestKind kind;
        Datagrams sent_after;
        bool stopped;
    } table[] = {
        {"F8, unattended", true, false, RequestKind::hot_key, {}, true},
        {"F8, unattended, --keep-going",
         true,
         true,
         RequestKind::hot_key,
         {"GONE.BIN", "\r"},
         false},
        {"F8, interactive", false, false, RequestKind::hot_key, {"GONE.BIN", "\r"}, false},
        {"series, unattended", true, false, RequestKind::series, {}, true},
        {"series, unattended, --keep-going", true, true, RequestKind::series, {}, false},
    };
    for (auto& row : table) {
        fresh_process();
        Session row_session;
        SettingsState& row_settings = row_session.settings_state;
        // keys_from_pipe is what makes a row unattended here.
        row_session.run_state.options.keys_from_pipe = row.unattended;
        row_session.run_state.options.keep_going = row.keep_going;
        set_text(row_settings, row_settings.values.run_program,
                 sizeof row_settings.values.run_program, "GONE.BIN");
        set_auto_files(row_settings, 2); // neither file exists
        push_acks(1);
        serve_download_request(row_session, request(row.kind, AfterTransfer::send_name));
        EXPECT_EQ(after_packets(), row.sent_after) << row.what;
        EXPECT_EQ(run_stopped(row_session.run_state), row.stopped) << row.what;
        // The next file of a series is asked for (the service loop sends
        // its command) unless the run stopped.
        EXPECT_EQ(row_session.download_requests.busy(),
                  row.kind == RequestKind::series && !row.stopped)
            << row.what;
    }
}

// An empty program name or an empty Alt+E answer: the transfer asks, and
// the answer goes to this transfer alone; an empty answer sends the packet
// that says no file comes.
TEST_F(Sequencing, TheNameAskedAtTheTransfer) {
    // A typed path is cut to its last part. An empty answer offers no name and sends only the
    // zero-count packet, and no run command follows it.
    const struct {
        const char* what;
        RequestKind kind;
        AfterTransfer after;
        std::string typed;
        std::vector<std::string> names;
        Datagrams sent_after;
    } table[] = {
        {"F8, a name",
         RequestKind::hot_key,
         AfterTransfer::send_name,
         "C:\\X\\PROG.BIN\r",
         {"PROG.BIN"},
         {"PROG.BIN", "\r"}},
        {"F9, an empty answer", RequestKind::hot_key, AfterTransfer::nothing, "\r", {}, {}},
        {"Alt+E, a name",
         RequestKind::typed_name,
         AfterTransfer::nothing,
         "PROG.BIN\r",
         {"PROG.BIN"},
         {}},
        {"Alt+E, an empty answer", RequestKind::typed_name, AfterTransfer::nothing, "\r", {}, {}},
    };
    for (auto& row : table) {
        fresh_process();
        Session row_session;
        // The typed answer, Enter included, is queued before the transfer asks for it.
        fake::push_keys(row.typed);
        push_acks(2);
        serve_download_request(row_session, request(row.kind, row.after));
        EXPECT_NE(fake::output().find("Input filename:"), std::string::npos) << row.what;
        EXPECT_EQ(names_sent(), row.names) << row.what;
        EXPECT_EQ(after_packets(), row.sent_after) << row.what;
        if (row.names.empty()) {
            ASSERT_EQ(packets().size(), 1u) << row.what;
            EXPECT_EQ(count_of(packets()[0]), 0u) << row.what;
        }
    }
}

// A '!' that came long after any command sent here.
const RequestClock::time_point LATER = RequestClock::now() + std::chrono::hours(24);

// A series: each file's request asks for the next one (its request at the
// head, whose "LOAD\r" the service loop sends); after the last, nothing
// more.
TEST_F(Sequencing, Series) {
    // For 1, 3 and 10 files, each step serves the request, marks it served and lets
    // send_due_command act as the service loop. LATER stands in for the controller's answer, so
    // take_answered returns the next series request until the last file.
    for (int n : {1, 3, 10}) {
        fresh_process();
        Session row_session;
        SettingsState& row_settings = row_session.settings_state;
        for (int i = 0; i < n; ++i) dir.write("F" + std::to_string(i) + ".BIN", pattern(300));
        set_auto_files(row_settings, n);
        DownloadRequest next = request(RequestKind::series);
        for (int i = 0; i < n; ++i) {
            fake::clear_sent();
            push_acks(3);
            serve_download_request(row_session, next);
            row_session.download_requests.served(next.id);
            send_due_command(row_session.download_requests, row_session.link, row_session.run_state,
                             row_session.modes); // the service loop's part
            EXPECT_EQ(names_sent(), std::vector<std::string>{"F" + std::to_string(i) + ".BIN"})
                << n << " " << i;
            // Every file but the last is followed by "LOAD\r", which asks for the next one.
            EXPECT_EQ(after_packets(), i + 1 < n ? Datagrams{"LOAD\r"} : Datagrams{})
                << n << " " << i;
            bool asked = row_session.download_requests.take_answered(LATER, &next);
            EXPECT_EQ(asked, i + 1 < n) << n << " " << i;
            if (asked) {
                EXPECT_EQ(next.kind, RequestKind::series);
                // Each answered request moves one entry on in the series.
                EXPECT_EQ(next.series_index, i + 1);
            }
        }
        // After the last file, no request is left pending.
        EXPECT_FALSE(row_session.download_requests.busy());
    }
}

TEST_F(Sequencing, SeriesGoesOnAfterAFailedFile) {
    // Neither file exists, yet the series still asks for entry 1.
    set_auto_files(settings_state, 2); // neither file exists
    push_acks(1);
    serve_download_request(session, request(RequestKind::series));
    send_due_command(session.download_requests, session.link, session.run_state,
                     session.modes); // the service loop's part
    EXPECT_EQ(after_packets(), Datagrams{"LOAD\r"});
    DownloadRequest next;
    ASSERT_TRUE(session.download_requests.take_answered(LATER, &next));
    EXPECT_EQ(next.series_index, 1);
}

TEST_F(Sequencing, RunCommandInOneDatagram) {
    // The one-datagram form is the program or runr, each parameter after a blank, and "\r", with a
    // limit of 128 bytes. 7 Ps plus six times (blank + 19 digits) plus "\r" is 7+120+1=128, so it
    // is sent. 8 Ps makes 129 and is refused. 119 Ps, a blank, 8 digits and "\r" is also 129. runr
    // with ten parameters is 4+200+1=205.
    const std::string p19 = "1234567890123456789";
    const struct {
        const char* what;
        std::string program;
        const char* name;
        std::vector<std::string> params;
        Datagrams sent;
        std::string output;
    } table[] = {
        {"program, no parameters", "PROG.EXE", nullptr, {}, {"PROG.EXE\r"}, ""},
        {"program and parameters", "PROG.EXE", nullptr, {"5", "abc"}, {"PROG.EXE 5 abc\r"}, ""},
        {"runr", "PROG.EXE", "runr", {"1"}, {"runr 1\r"}, ""},
        {"empty program", "", nullptr, {"1"}, {}, ""},
        {"runr with an empty program", "", "runr", {}, {}, ""},
        {"exactly 128 bytes",
         std::string(7, 'P'),
         nullptr,
         {p19, p19, p19, p19, p19, p19},
         {std::string(7, 'P') + " " + p19 + " " + p19 + " " + p19 + " " + p19 + " " + p19 + " " +
          p19 + "\r"},
         ""},
        {"129 bytes",
         std::string(8, 'P'),
         nullptr,
         {p19, p19, p19, p19, p19, p19},
         {},
         "{04}[Run command longer than 128 bytes not sent]\n{07}"},
        {"longest program name",
         std::string(119, 'P'),
         nullptr,
         {"12345678"},
         {},
         "{04}[Run command longer than 128 bytes not sent]\n{07}"},
        {"ten full parameters",
         "PROG.EXE",
         "runr",
         std::vector<std::string>(10, p19),
         {},
         "{04}[Run command longer than 128 bytes not sent]\n{07}"},
    };
    for (auto& row : table) {
        fresh_process();
        Session row_session;
        SettingsState& row_settings = row_session.settings_state;
        set_text(row_settings, row_settings.values.run_program,
                 sizeof row_settings.values.run_program, row.program);
        set_params(row_settings, row.params);
        // A row counts as refused when its expected output holds the refusal. Refused rows must
        // return EXIT_COMMAND_ERROR and all others EXIT_OK, empty programs included.
        bool refused = row.output.find("not sent") != std::string::npos;
        EXPECT_EQ(send_run_command(row_session.link, row_session.run_state,
                                   row_session.settings_state, row.name),
                  refused ? EXIT_COMMAND_ERROR : EXIT_OK)
            << row.what;
        EXPECT_EQ(fake::sent(), row.sent) << row.what;
        // No datagram sent in any row exceeds 128 bytes.
        for (auto& d : fake::sent()) EXPECT_LE(d.size(), 128u) << row.what;
        EXPECT_EQ(fake::output(), row.output) << row.what;
    }
}

TEST_F(Sequencing, PromptDownloadFile) {
    const struct {
        std::string typed;
        std::string name;
    } table[] = {
        {"C:\\TMP\\A.BIN\r", "A.BIN"},
        {"\r", ""},
        {"C:\\TMP\\\r", ""},
        {"dir/sub/B.BIN\r", "B.BIN"},
    };
    for (auto& row : table) {
        // A full fake reset and fresh key input for each row, so no keys or output carry over
        // between rows.
        fake::reset();
        init_key_input();
        fake::push_keys(row.typed);
        // The preset text shows that even an empty answer overwrites the buffer.
        char name[FILE_NAME_SIZE] = "left over";
        prompt_download_file(name);
        EXPECT_EQ(std::string(name), row.name) << row.typed;
        // The first 17 characters are the prompt's newline, carriage return and label.
        EXPECT_EQ(fake::output().substr(0, 17), "\n\rInput filename:") << row.typed;
        // Asking for a name sends nothing on the link.
        EXPECT_EQ(fake::sent(), Datagrams{});
    }
}

} // namespace
