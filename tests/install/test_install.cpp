// The manual pages render without a warning, `cmake --install` puts the
// programs, the pages and the bash completion into a staging directory, cpack
// builds the Debian package with the same files, and the completion offers
// every option of the programs' help.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// status is what pclose returns, or -1 when popen failed; out holds both output streams.
struct Outcome {
    int status;
    std::string out;
};

// Runs a shell command; its standard output and error are both captured.
Outcome run(const std::string& command) {
    Outcome r{-1, ""};
    // When popen fails, the result keeps status -1 and an empty out.
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    // pclose gives the wait status, so 0 means the shell exited with 0.
    r.status = pclose(p);
    return r;
}

std::string read_file(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string completion_source() {
    return std::string(TAVREL_SOURCE_DIR) + "/contrib/bash-completion/tavrel";
}

// What the completion offers for the command line `words`, the last word
// being completed, as bash would call it: "a b c" sorted, one blank apart.
Outcome complete(const std::string& words) {
    // bash gets the completion file as $0 and the line as $1, and a failed source exits with 9.
    // The line is split on blanks into COMP_WORDS, and a trailing blank adds an empty word to
    // complete. The function that complete -p names after -F for the first word is called, and
    // COMPREPLY is sorted and joined. For "tavrel --l", COMP_WORDS is (tavrel --l) and COMP_CWORD
    // is 1.
    return run("bash --norc --noprofile -c 'set -u; source \"$0\" || exit 9; words=($1); "
               "COMP_WORDS=(\"${words[@]}\"); COMP_CWORD=$((${#words[@]} - 1)); "
               "[ \"${1: -1}\" = \" \" ] && { COMP_WORDS+=(\"\"); COMP_CWORD=${#words[@]}; }; "
               "f=$(complete -p \"${words[0]}\" | sed -E \"s/.* -F ([^ ]+) .*/\\1/\"); "
               "$f; printf \"%s\\n\" \"${COMPREPLY[@]}\" | sort | paste -sd \" \"' '" +
               completion_source() + "' '" + words + "'");
}

// The options a program's --help names: words that begin with "-" and a
// letter, at the start of an indented line or after ", ".
std::vector<std::string> options_in_help(const std::string& help) {
    std::vector<std::string> found;
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line)) {
        // Only lines that begin with two blanks and a dash are looked at.
        if (line.rfind("  -", 0) != 0) continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            // Stops at the first word that is not an option, so the description after the options
            // is never taken.
            if (word.size() < 2 || word[0] != '-') break;
            // Cuts at ':', ',' or '=': "-s:ADDRESS," gives "-s" and "--port=N," gives "--port".
            word = word.substr(0, word.find_first_of(":,="));
            found.push_back(word);
        }
    }
    return found;
}

TEST(BashCompletion, CompletesOptionsAndTheirValues) {
    const struct {
        const char* line;
        const char* offered;
    } table[] = {
        {"tavrel --li", "--linger"},
        {"tavrel --l", "--linger --log"},
        {"tavrel --re", "--report"},
        {"tavrel -u", "-us"},
        {"tavrel --no", "--no-color"},
        {"tavrel -p 5000 --ver", "--version"},
        {"tavrel --linger ", ""}, // a number: nothing to offer
        {"tavrel-sim --save", "--save-dir"},
        {"tavrel-sim --nak", "--nak --nak-rate"},
        {"tavrel-sim --record", "--record --record-sent"},
    };
    for (const auto& row : table) {
        Outcome got = complete(row.line);
        EXPECT_EQ(got.status, 0) << row.line << "\n" << got.out;
        // The match is exact, including paste's newline, so a row that offers nothing expects just
        // "\n".
        EXPECT_EQ(got.out, std::string(row.offered) + "\n") << row.line;
    }
}

TEST(BashCompletion, OffersEveryOptionTheHelpNames) {
    const struct {
        const char* program;
        const char* command;
    } table[] = {{TAVREL_BIN, "tavrel"}, {TAVREL_SIM_BIN, "tavrel-sim"}};
    for (const auto& row : table) {
        Outcome help = run(std::string("'") + row.program + "' --help");
        std::vector<std::string> options = options_in_help(help.out);
        // At least 8 options, so a help text the parser finds nothing in cannot pass the loop
        // below empty-handed.
        EXPECT_GE(options.size(), 8u) << help.out;
        Outcome offered = complete(std::string(row.command) + " -");
        // Blanks on both sides make each option match as a whole word: "--log" is not found inside
        // "--logger".
        std::string list = " " + offered.out.substr(0, offered.out.find('\n')) + " ";
        for (const std::string& option : options) {
            if (option == "-h") continue; // --help's short form
            EXPECT_NE(list.find(" " + option + " "), std::string::npos)
                << row.command << ": " << option << " is not offered; offered:" << list;
        }
    }
}

class Staging : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so pattern then holds the directory it made.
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
        // With -z the rendered output is discarded, so anything captured is a warning.
        EXPECT_EQ(check.out, "") << row.page;
        // Renders to plain ASCII so that the words below can be found as text.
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
    for (const char* completion : {"share/bash-completion/completions/tavrel",
                                   "share/bash-completion/completions/tavrel-sim"})
        EXPECT_EQ(read_file(dir + "/" + completion), read_file(completion_source())) << completion;
    Outcome version = run("'" + dir + "/bin/tavrel' --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tavrel " TAVREL_VERSION "\n");
}

TEST_F(Staging, CpackBuildsADebianPackageWithTheSameFiles) {
    // -B puts the package into the staging directory, where the glob below finds it.
    Outcome pack = run("cd '" + dir + "' && '" + CPACK_COMMAND + "' -G DEB --config '" +
                       TAVREL_BINARY_DIR + "/CPackConfig.cmake' -B '" + dir + "'");
    ASSERT_EQ(pack.status, 0) << pack.out;
    Outcome list = run("dpkg-deb -c '" + dir + "'/tavrel_*.deb");
    ASSERT_EQ(list.status, 0) << list.out;
    for (const char* file :
         {"./usr/bin/tavrel", "./usr/bin/tavrel-sim", "./usr/share/man/man1/tavrel.1",
          "./usr/share/man/man1/tavrel-sim.1", "./usr/share/bash-completion/completions/tavrel",
          "./usr/share/bash-completion/completions/tavrel-sim"})
        EXPECT_NE(list.out.find(file), std::string::npos) << file << "\n" << list.out;
    // dpkg-deb -f prints each named field as "Name: value" on its own line, in the order asked.
    Outcome fields = run("dpkg-deb -f '" + dir + "'/tavrel_*.deb Package Version");
    EXPECT_EQ(fields.out, "Package: tavrel\nVersion: " TAVREL_VERSION "\n");
}

} // namespace
