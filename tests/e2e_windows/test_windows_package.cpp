// The Windows release archive, unpacked (TAVREL_WINDOWS_PACKAGE names its
// folder; without it these tests are skipped): its tavrel.exe says its
// version, and demo.cmd starts the simulator and tavrel on 127.0.0.1, F8
// downloads the demo's program, and Alt+X ends both.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "windows_session.h"

using namespace e2e;

namespace {

std::string package_dir() {
    const char* dir = std::getenv("TAVREL_WINDOWS_PACKAGE");
    return dir ? dir : "";
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Processes of this wine prefix running the given program.
int wine_processes(const std::string& program) {
    const char* prefix = std::getenv("WINEPREFIX");
    std::string mark = std::string("WINEPREFIX=") + (prefix ? prefix : "");
    int found = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    while (dirent* e = readdir(proc)) {
        std::string pid = e->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline = file_text("/proc/" + pid + "/cmdline");
        std::string environ = file_text("/proc/" + pid + "/environ");
        if (cmdline.find(program) != std::string::npos &&
            (environ + '\0').find(mark + '\0') != std::string::npos)
            ++found;
    }
    closedir(proc);
    return found;
}

TEST(WindowsPackage, TavrelExeSaysItsVersion) {
    if (package_dir().empty()) GTEST_SKIP() << "TAVREL_WINDOWS_PACKAGE is not set";
    TempDir dir;
    std::unique_ptr<PipedTerminal> t;
    {
        CommandInstead command("wine " + package_dir() + "/tavrel.exe");
        t = std::make_unique<PipedTerminal>(std::vector<std::string>{"--version"}, dir.path(),
                                            false);
    }
    EXPECT_EQ(t->wait_exit(WINE_START), 0);
    EXPECT_TRUE(t->wait_for("tavrel " TAVREL_VERSION, WINE_STEP)) << t->output();
}

TEST(WindowsPackage, DemoCmdStartsBothAndF8DownloadsTheDemoProgram) {
    if (package_dir().empty()) GTEST_SKIP() << "TAVREL_WINDOWS_PACKAGE is not set";
    TempDir dir;
    std::unique_ptr<Terminal> t;
    {
        CommandInstead command("wine cmd /c " + windows_path(package_dir()) + "\\demo.cmd");
        t = std::make_unique<Terminal>(std::vector<std::string>{}, dir.path());
    }
    ASSERT_TRUE(t->wait_for("The controller simulator listens on 127.0.0.1 port ", WINE_START))
        << t->screen();
    ASSERT_TRUE(t->wait_for("Alt+X quits", WINE_STEP)) << t->screen();
    ASSERT_TRUE(t->wait_for("Talking to the controller at 127.0.0.1", WINE_START)) << t->screen();
    std::string hints = t->screen();
    EXPECT_NE(hints.find("  F8    "), std::string::npos) << hints;

    size_t mark = t->mark();
    t->type("date 06/05/2009\r");
    EXPECT_TRUE(t->wait_for("Date set to 2009-06-05", WINE_STEP, mark)) << t->screen_since(mark);

    // With a program named in the demo's tavrel.ini, F8 downloads it and the
    // simulator is asked to run it: a sample program runs to its end, any
    // other file is said to be run.
    const std::string downloads = "F8    downloads ";
    size_t named = hints.find(downloads);
    if (named != std::string::npos) {
        size_t start = named + downloads.size();
        std::string program = hints.substr(start, hints.find(' ', start) - start);
        mark = t->mark();
        t->type(keys::f(8));
        auto ran = [&] {
            std::string seen = t->screen_since(mark);
            return seen.find("run: " + program + " ended") != std::string::npos ||
                   seen.find("would run " + program) != std::string::npos;
        };
        EXPECT_TRUE(eventually(ran, WINE_STEP)) << t->screen_since(mark);
    }

    mark = t->mark();
    t->type(keys::alt('x'));
    EXPECT_TRUE(t->wait_for("Scratch folder: ", WINE_STEP, mark)) << t->screen_since(mark);
    EXPECT_EQ(t->wait_exit(WINE_STEP), 0) << t->screen_since(mark);
    EXPECT_TRUE(eventually([] { return wine_processes("tavrel-sim.exe") == 0; }, WINE_STEP));
}

} // namespace
