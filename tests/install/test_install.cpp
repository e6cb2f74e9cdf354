// The manual pages render without a warning, `cmake --install` puts the
// programs and the pages into a staging directory, and cpack builds the
// Debian package with the same files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Outcome {
    int status;
    std::string out;
};

// Runs a shell command; its standard output and error are both captured.
Outcome run(const std::string& command) {
    Outcome r{-1, ""};
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    r.status = pclose(p);
    return r;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Staging : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavrel-install-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { run("rm -rf '" + dir + "'"); }
    std::string dir;
};

TEST(ManPages, RenderWithoutAWarningAndNameEveryOption) {
    const struct {
        const char* page;
        std::vector<std::string> words;
    } table[] = {
        {"tavrel.1",
         {"SYNOPSIS", "EXIT STATUS", "FILES", "ENVIRONMENT", "NO_COLOR", "tavrel.ini", "Alt+X",
          "F1", "/help", "-s:ADDRESS", "-p:PORT", "-l", "-us", "--no-color", "--help",
          "--version"}},
        {"tavrel-sim.1",
         {"SYNOPSIS", "--addr", "--port", "--save-dir", "--record", "--no-echo", "--nak",
          "--silent", "drop", "flood"}},
    };
    for (const auto& row : table) {
        std::string page = std::string(TAVREL_SOURCE_DIR) + "/man/" + row.page;
        // Warnings of every kind, and the man macros' own style checks.
        Outcome check = run("groff -man -Tutf8 -ww -rCHECKSTYLE=3 -z '" + page + "'");
        EXPECT_EQ(check.status, 0) << row.page;
        EXPECT_EQ(check.out, "") << row.page;
        Outcome text = run("groff -man -Tascii -P-cbou '" + page + "'");
        ASSERT_EQ(text.status, 0) << row.page;
        for (const std::string& word : row.words)
            EXPECT_NE(text.out.find(word), std::string::npos) << row.page << ": " << word;
    }
}

TEST_F(Staging, InstallPutsProgramsAndPagesInPlace) {
    Outcome install = run(std::string("'") + CMAKE_COMMAND + "' --install '" + TAVREL_BINARY_DIR +
                          "' --prefix '" + dir + "'");
    ASSERT_EQ(install.status, 0) << install.out;
    for (const char* program : {"bin/tavrel", "bin/tavrel-sim"})
        EXPECT_EQ(access((dir + "/" + program).c_str(), X_OK), 0) << program;
    for (const char* page : {"share/man/man1/tavrel.1", "share/man/man1/tavrel-sim.1"})
        EXPECT_EQ(read_file(dir + "/" + page),
                  read_file(std::string(TAVREL_SOURCE_DIR) + "/man/" + (page + 15)))
            << page;
    Outcome version = run("'" + dir + "/bin/tavrel' --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tavrel " TAVREL_VERSION "\n");
}

TEST_F(Staging, CpackBuildsADebianPackageWithTheSameFiles) {
    Outcome pack = run("cd '" + dir + "' && '" + CPACK_COMMAND + "' -G DEB --config '" +
                       TAVREL_BINARY_DIR + "/CPackConfig.cmake' -B '" + dir + "'");
    ASSERT_EQ(pack.status, 0) << pack.out;
    Outcome list = run("dpkg-deb -c '" + dir + "'/tavrel_*.deb");
    ASSERT_EQ(list.status, 0) << list.out;
    for (const char* file : {"./usr/bin/tavrel", "./usr/bin/tavrel-sim",
                             "./usr/share/man/man1/tavrel.1", "./usr/share/man/man1/tavrel-sim.1"})
        EXPECT_NE(list.out.find(file), std::string::npos) << file << "\n" << list.out;
    Outcome fields = run("dpkg-deb -f '" + dir + "'/tavrel_*.deb Package Version");
    EXPECT_EQ(fields.out, "Package: tavrel\nVersion: " TAVREL_VERSION "\n");
}

} // namespace
