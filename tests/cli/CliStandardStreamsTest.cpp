// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol-cli started with some of its standard streams closed, as a careless parent or a service
// manager may start it: the journal it opens must never take the number of standard error, so its
// error texts never land in the CSV.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/cli/CrlfLines.h"
#include "tests/support/TestFolder.h"

namespace lirandol {
namespace {

namespace fs = std::filesystem;

// Runs the tool with `closed` of descriptors 0 to 2 closed (the others on /dev/null); returns its
// exit status, or -1 when it did not exit.
int RunWithClosed(const std::vector<int>& closed, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{LIRANDOL_CLI_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        for (int fd = 0; fd <= 2; ++fd) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, fd);
            if (null > 2) {
                ::close(null);
            }
        }
        for (int fd : closed) {
            ::close(fd);
        }
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CliStandardStreams, ClosedOnesNeverBecomeTheJournal) {
    const fs::path dir = test::MakeTestFolder("lirandol-cli-streams");
    const std::vector<std::vector<int>> cases = {{2}, {1, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : cases) {
        const fs::path journal = dir / ("journal-" + std::to_string(closed.size()) + ".csv");
        const int status = RunWithClosed(
            closed, {"program", "--port", "lirandol-no-such-port", "--journal", journal.string()});
        EXPECT_EQ(status, 3) << closed.size() << " closed";
        std::ifstream in(journal, std::ios::binary);
        const std::vector<std::string> lines =
            cli::CrlfLines({std::istreambuf_iterator<char>(in), {}});
        ASSERT_EQ(lines.size(), 2U) << closed.size() << " closed";
        EXPECT_NE(lines[1].find(",lirandol-no-such-port,,Попытка открыть несуществующий"),
                  std::string::npos)
            << lines[1];
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace lirandol
