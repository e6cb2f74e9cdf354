// The Windows release archive, unpacked (TAVREL_WINDOWS_PACKAGE names its
// folder; without it these tests are skipped): its README speaks to the
// archive's user and names every file, its text files have CR LF line ends,
// its tavrel.exe says its version, names the manual beside it and writes the
// usage text's apostrophe in the console's code page, and demo.cmd starts
// the simulator and tavrel on 127.0.0.1 in a scratch folder of its own, F8
// downloads the demo's program, and Alt+X ends both and removes the folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

#include "scoped_env.h"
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

// The files of a folder and its subfolders, as paths relative to it.
void list_files(const std::string& root, const std::string& under,
                std::vector<std::string>& found) {
    DIR* dir = opendir((root + "/" + under).c_str());
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string relative = under.empty() ? name : under + "/" + name;
        struct stat st;
        if (stat((root + "/" + relative).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            list_files(root, relative, found);
        else
            found.push_back(relative);
    }
    closedir(dir);
}

// A Windows path of wine's drive C: as a path of this machine.
std::string posix_path_of_drive_c(const std::string& windows) {
    const char* prefix = std::getenv("WINEPREFIX");
    std::string out = std::string(prefix ? prefix : "") + "/drive_c";
    for (char c : windows.substr(2)) out += c == '\\' ? '/' : c;
    return out;
}

// The screen without its control sequences: wine's console shows and hides
// the cursor between two writes of a program.
std::string without_sequences(const std::string& screen) {
    return std::regex_replace(screen, std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), "");
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(WindowsPackage, ReadmeSpeaksToTheArchivesUserAndNamesEveryFile) {
    if (package_dir().empty()) GTEST_SKIP() << "TAVREL_WINDOWS_PACKAGE is not set";
    std::string readme = file_text(package_dir() + "/README.txt");
    ASSERT_FALSE(readme.empty());
    for (const char* developer_word : {"apt-get", "sudo", "scripts/", "/tmp", "cmake", ".md"})
        EXPECT_EQ(readme.find(developer_word), std::string::npos) << developer_word;
    for (const char* word :
         {"demo.cmd", "tavrel.txt", "tavrel -s:ADDRESS -p:PORT", "firewall", "Alt+X", "F8"})
        EXPECT_NE(readme.find(word), std::string::npos) << word;
    std::vector<std::string> files;
    list_files(package_dir(), "", files);
    EXPECT_GE(files.size(), 7u);
    for (const std::string& file : files) {
        // A file of the demo folder may be named with its folder or alone.
        std::string name = file.substr(file.rfind('/') + 1);
        EXPECT_NE(readme.find(name), std::string::npos) << file << " is not named";
    }
}

// The manual pages as text speak of Windows: how the simulator is stopped,
// a folder of Windows for its example, tavrel's manual by its file name.
TEST(WindowsPackage, ManualsSpeakOfWindows) {
    if (package_dir().empty()) GTEST_SKIP() << "TAVREL_WINDOWS_PACKAGE is not set";
    std::string sim = file_text(package_dir() + "/tavrel-sim.txt");
    ASSERT_FALSE(sim.empty());
    for (const char* linux_word : {"SIGINT", "SIGTERM", "/tmp", "tavrel(1)"})
        EXPECT_EQ(sim.find(linux_word), std::string::npos) << linux_word;
    for (const char* word : {"Ctrl+C", "%TEMP%\\ctl", "tavrel.txt"})
        EXPECT_NE(sim.find(word), std::string::npos) << word;
}

TEST(WindowsPackage, EveryTextFileHasCrLfLineEnds) {
    if (package_dir().empty()) GTEST_SKIP() << "TAVREL_WINDOWS_PACKAGE is not set";
    std::vector<std::string> files;
    list_files(package_dir(), "", files);
    int texts = 0;
    for (const std::string& file : files) {
        std::string bytes = file_text(package_dir() + "/" + file);
        if (bytes.find('\0') != std::string::npos) continue; // a program
        ++texts;
        size_t lines = 0, bare = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != '\n') continue;
            ++lines;
            if (i == 0 || bytes[i - 1] != '\r') ++bare;
        }
        EXPECT_GT(lines, 0u) << file;
        EXPECT_EQ(bare, 0u) << file << ": " << bare << " of " << lines << " lines end in LF alone";
    }
    // README, demo.cmd, the two manuals and the four demo files.
    EXPECT_GE(texts, 8) << "text files found";
}

TEST(WindowsPackage, HelpEndsNamingTheManualBesideTheProgram) {
    if (package_dir().empty()) GTEST_SKIP() << "TAVREL_WINDOWS_PACKAGE is not set";
    TempDir dir;
    std::unique_ptr<PipedTerminal> t;
    {
        CommandInstead command("wine " + package_dir() + "/tavrel.exe");
        t = std::make_unique<PipedTerminal>(std::vector<std::string>{"--help"}, dir.path(), false);
    }
    EXPECT_EQ(t->wait_exit(WINE_START), 0);
    std::string out = t->output();
    const std::string last = "\r\nMore: tavrel.txt beside tavrel.exe\r\n";
    ASSERT_GE(out.size(), last.size()) << out;
    EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
    EXPECT_NE(out.find("tells what happened (tavrel.txt beside tavrel.exe)\r\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("man tavrel"), std::string::npos) << out;
}

// The usage text's apostrophe is written in the console's output code page;
// wine's console shows it on this terminal (UTF-8) as the character it is
// in that page.
TEST(WindowsPackage, UsageApostropheIsWrittenInTheConsolesCodePage) {
    if (package_dir().empty()) GTEST_SKIP() << "TAVREL_WINDOWS_PACKAGE is not set";
    ScopedEnv utf8("LC_ALL", "C.UTF-8");
    const struct {
        const char* code_page;
        const char* shown;
    } table[] = {
        {"1252", "Server\xE2\x80\x99s IP address"},  // Western: its byte 0x92
        {"65001", "Server\xE2\x80\x99s IP address"}, // UTF-8
        {"437", "Server's IP address"},              // the US OEM page has no such mark
    };
    for (const auto& row : table) {
        TempDir dir;
        std::unique_ptr<Terminal> t;
        {
            CommandInstead command(std::string("wine cmd /c chcp ") + row.code_page + " >nul & " +
                                   windows_path(package_dir()) + "\\tavrel.exe");
            t = std::make_unique<Terminal>(std::vector<std::string>{"-x"}, dir.path());
        }
        EXPECT_EQ(t->wait_exit(WINE_START), 1) << row.code_page;
        std::string text = without_sequences(t->screen());
        EXPECT_NE(text.find(row.shown), std::string::npos) << row.code_page << ": " << text;
        // The two bytes the text was first written in, read in that page.
        EXPECT_EQ(text.find("\xC2\xA1\xC2\xA6"), std::string::npos) << row.code_page;
    }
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
    EXPECT_TRUE(t->wait_for("Scratch folder removed: ", WINE_STEP, mark)) << t->screen_since(mark);
    EXPECT_EQ(t->wait_exit(WINE_STEP), 0) << t->screen_since(mark);
    EXPECT_TRUE(eventually([] { return wine_processes("tavrel-sim.exe") == 0; }, WINE_STEP));
    std::string end = t->screen_since(mark);
    // On a line of its own, after tavrel's last words.
    size_t last_words = end.find("[End of Key Thread.]");
    ASSERT_NE(last_words, std::string::npos) << end;
    EXPECT_NE(end.find('\n', last_words), std::string::npos) << end;
    EXPECT_LT(end.find('\n', last_words), end.find("Scratch folder removed: ")) << end;
    std::smatch folder;
    ASSERT_TRUE(std::regex_search(end, folder, std::regex("removed: (C:[^\r\n]*)"))) << end;
    EXPECT_FALSE(exists(posix_path_of_drive_c(folder[1]))) << folder[1];
}

// Two demos started at once (the same second, so the same random numbers in
// both) each get a scratch folder and a simulator of their own, and each
// ends its own.
TEST(WindowsPackage, TwoDemosStartedAtOnceShareNothing) {
    if (package_dir().empty()) GTEST_SKIP() << "TAVREL_WINDOWS_PACKAGE is not set";
    TempDir dir;
    std::unique_ptr<Terminal> demo[2];
    {
        CommandInstead command("wine cmd /c " + windows_path(package_dir()) + "\\demo.cmd");
        for (auto& d : demo) d = std::make_unique<Terminal>(std::vector<std::string>{}, dir.path());
    }
    std::string port[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(demo[i]->wait_for("Talking to the controller at 127.0.0.1", WINE_START))
            << demo[i]->screen();
        std::smatch m;
        std::string screen = demo[i]->screen();
        ASSERT_TRUE(std::regex_search(screen, m, std::regex("listens on 127.0.0.1 port (\\d+)")));
        port[i] = m[1];
    }
    EXPECT_NE(port[0], port[1]);
    std::string folder[2];
    for (int i = 0; i < 2; ++i) {
        size_t mark = demo[i]->mark();
        demo[i]->type(keys::alt('x'));
        ASSERT_TRUE(demo[i]->wait_for("Scratch folder removed: ", WINE_STEP, mark))
            << demo[i]->screen_since(mark);
        EXPECT_EQ(demo[i]->wait_exit(WINE_STEP), 0) << demo[i]->screen_since(mark);
        std::smatch m;
        std::string end = demo[i]->screen_since(mark);
        ASSERT_TRUE(std::regex_search(end, m, std::regex("removed: (C:[^\r\n]*)"))) << end;
        folder[i] = m[1];
        EXPECT_FALSE(exists(posix_path_of_drive_c(folder[i]))) << folder[i];
        // The other demo's simulator was not stopped with this one's.
        if (i == 0) {
            EXPECT_TRUE(
                eventually([] { return wine_processes("tavrel-sim.exe") == 1; }, WINE_STEP));
        }
    }
    EXPECT_NE(folder[0], folder[1]);
    EXPECT_TRUE(eventually([] { return wine_processes("tavrel-sim.exe") == 0; }, WINE_STEP));
}

} // namespace
