// What the controller's '!' starts and what follows a download: the file
// chosen, the run command in pieces, the auto-download series; the run
// command in one datagram; the Alt+E name prompt.
#include "download/sequencing.h"
#include "test_download_support.h"

using namespace dltest;

namespace {

using Datagrams = std::vector<std::string>;

class Sequencing : public Fixture {
  protected:
    WorkDir dir;

    void SetUp() override {
        Fixture::SetUp();
        for (const char* name : {"PROG.BIN", "LOADED.BIN"}) dir.write(name, "program");
    }
    static void set_params(const std::vector<std::string>& params) {
        std::lock_guard<std::mutex> guard(term.text_lock);
        for (size_t i = 0; i < params.size(); ++i)
            snprintf(term.run_params[i], sizeof term.run_params[i], "%s", params[i].c_str());
    }
    static void set_auto_files(int n) {
        std::lock_guard<std::mutex> guard(term.text_lock);
        for (int i = 0; i < n; ++i)
            snprintf(term.auto_files[i], sizeof term.auto_files[i], "F%d.BIN", i);
    }
    // The name in the information packet of each download.
    static std::vector<std::string> names_sent() {
        std::vector<std::string> names;
        for (auto& p : packets())
            if (count_of(p) == 29) names.push_back(p.c_str() + 2);
        return names;
    }
};

TEST_F(Sequencing, AfterTheDownload) {
    const struct {
        const char* what;
        int send_name, run_after;
        std::vector<std::string> params;
        Datagrams after;
        int send_name_left, run_after_left;
    } table[] = {
        {"F8 with parameters", 1, 0, {"5", "abc"}, {"PROG.BIN", " ", "5", " ", "abc", "\r"}, 0, 0},
        {"F8 without", 1, 0, {}, {"PROG.BIN", "\r"}, 0, 0},
        {"F10 with parameters", 0, 1, {"1", "2"}, {"runr", " ", "1", " ", "2", "\r"}, 0, 0},
        {"F10 without", 0, 1, {}, {"runr", "\r"}, 0, 0},
        {"F8 and F10 both armed", 1, 1, {"7"}, {"runr", " ", "7", "\r"}, 1, 0},
        {"F9", 0, 0, {"7"}, {}, 0, 0},
        {"ten full parameters",
         1,
         0,
         {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "1234567890123456789"},
         {"PROG.BIN", " ",  "p0", " ",  "p1", " ",  "p2",
          " ",        "p3", " ",  "p4", " ",  "p5", " ",
          "p6",       " ",  "p7", " ",  "p8", " ",  "1234567890123456789",
          "\r"},
         0,
         0},
        {"the list ends at the first empty entry",
         1,
         0,
         {"a", "", "c"},
         {"PROG.BIN", " ", "a", "\r"},
         0,
         0},
    };
    for (auto& row : table) {
        fresh_state();
        set_text(term.run_program, sizeof term.run_program, "PROG.BIN");
        set_params(row.params);
        term.send_name_after_download = row.send_name;
        term.run_after_download = row.run_after;
        term.download_wait = 1;
        push_acks(2);
        on_download_trigger();
        EXPECT_EQ(names_sent(), std::vector<std::string>{"PROG.BIN"}) << row.what;
        EXPECT_EQ(after_packets(), row.after) << row.what;
        EXPECT_EQ(current_file(), "PROG.BIN") << row.what;
        EXPECT_EQ(term.download_wait, 0) << row.what;
        EXPECT_EQ(term.load_done, 1) << row.what;
        EXPECT_EQ(term.send_name_after_download, row.send_name_left) << row.what;
        EXPECT_EQ(term.run_after_download, row.run_after_left) << row.what;
    }
}

TEST_F(Sequencing, LoadCommandKeepsItsFile) {
    set_text(term.run_program, sizeof term.run_program, "PROG.BIN");
    set_text(term.current_file, sizeof term.current_file, "LOADED.BIN");
    term.download_wait = 2;
    push_acks(2);
    on_download_trigger();
    EXPECT_EQ(names_sent(), std::vector<std::string>{"LOADED.BIN"});
    EXPECT_EQ(after_packets(), Datagrams{});
    EXPECT_EQ(term.download_wait, 0);
    EXPECT_EQ(term.load_done, 1);
}

TEST_F(Sequencing, FailedTransferStillEndsTheWaitAndRuns) {
    set_text(term.run_program, sizeof term.run_program, "GONE.BIN");
    term.send_name_after_download = 1;
    term.download_wait = 1;
    push_acks(1);
    on_download_trigger();
    ASSERT_EQ(packets().size(), 1u);
    EXPECT_EQ(count_of(packets()[0]), 0u);
    EXPECT_NE(fake::output().find("Cannot open file:GONE.BIN"), std::string::npos);
    EXPECT_EQ(term.load_done, 1);
    EXPECT_EQ(after_packets(), (Datagrams{"GONE.BIN", "\r"}));
}

TEST_F(Sequencing, EmptyProgramAsksForTheName) {
    fake::push_keys("C:\\X\\PROG.BIN\r");
    term.send_name_after_download = 1;
    term.download_wait = 1;
    push_acks(2);
    on_download_trigger();
    EXPECT_NE(fake::output().find("Input filename:"), std::string::npos);
    EXPECT_EQ(names_sent(), std::vector<std::string>{"PROG.BIN"});
    EXPECT_EQ(after_packets(), (Datagrams{"PROG.BIN", "\r"}));
}

TEST_F(Sequencing, Series) {
    for (int n : {1, 3, 10}) {
        fresh_state();
        for (int i = 0; i < n; ++i) dir.write("F" + std::to_string(i) + ".BIN", pattern(300));
        set_auto_files(n);
        // Run flags stay for a later download: a series sends no run command.
        term.send_name_after_download = 1;
        term.multi_download = 1;
        term.auto_index = 0;
        std::vector<std::string> expected_names;
        for (int i = 0; i < n; ++i) {
            fake::clear_sent();
            push_acks(3);
            on_download_trigger();
            expected_names = {"F" + std::to_string(i) + ".BIN"};
            EXPECT_EQ(names_sent(), expected_names) << n << " " << i;
            EXPECT_EQ(after_packets(), i + 1 < n ? Datagrams{"LOAD\r"} : Datagrams{})
                << n << " " << i;
            EXPECT_EQ(term.auto_index, i + 1);
            EXPECT_EQ(term.multi_download, i + 1 < n ? 1 : 0);
        }
        EXPECT_EQ(term.send_name_after_download, 1);
        EXPECT_EQ(term.load_done, 1);
    }
}

TEST_F(Sequencing, SeriesGoesOnAfterAFailedFile) {
    set_auto_files(2); // neither file exists
    term.multi_download = 1;
    push_acks(1);
    on_download_trigger();
    EXPECT_EQ(after_packets(), Datagrams{"LOAD\r"});
    EXPECT_EQ(term.auto_index, 1);
}

TEST_F(Sequencing, LaterTriggerWithNothingAwaitedKeepsTheFile) {
    set_text(term.current_file, sizeof term.current_file, "LOADED.BIN");
    term.auto_index = 10;
    push_acks(2);
    on_download_trigger();
    EXPECT_EQ(names_sent(), std::vector<std::string>{"LOADED.BIN"});
    EXPECT_EQ(term.auto_index, 10);
}

TEST_F(Sequencing, RunCommandInOneDatagram) {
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
        fresh_state();
        set_text(term.run_program, sizeof term.run_program, row.program);
        set_params(row.params);
        send_run_command(row.name);
        EXPECT_EQ(fake::sent(), row.sent) << row.what;
        for (auto& d : fake::sent()) EXPECT_LE(d.size(), 128u) << row.what;
        EXPECT_EQ(fake::output(), row.output) << row.what;
    }
}

TEST_F(Sequencing, PromptDownloadFile) {
    const struct {
        std::string typed;
        std::string current_file;
    } table[] = {
        {"C:\\TMP\\A.BIN\r", "A.BIN"},
        {"\r", ""},
        {"C:\\TMP\\\r", ""},
        {"dir/sub/B.BIN\r", "B.BIN"},
    };
    for (auto& row : table) {
        fake::reset();
        init_key_input();
        set_text(term.current_file, sizeof term.current_file, "");
        fake::push_keys(row.typed);
        prompt_download_file();
        EXPECT_EQ(current_file(), row.current_file) << row.typed;
        EXPECT_EQ(fake::output().substr(0, 17), "\n\rInput filename:") << row.typed;
        EXPECT_EQ(fake::sent(), Datagrams{});
    }
}

} // namespace
