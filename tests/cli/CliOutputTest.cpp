// SPDX-License-Identifier: GPL-3.0-or-later
// What lirandol-cli writes where its user reads it: standard output that cannot be written (a
// full device, a pipe whose reader has gone) is an error with its reason, never a success or "no
// acceptor"; the help fits the terminal it is shown on; and on a terminal that cannot move its
// cursor (TERM=dumb) --all prints its progress lines one after another, with no escape sequence.
// The terminals are plain pseudo-terminals opened by the test.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/PtyPeer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CliProcess.h"
#include "tests/support/TextLines.h"
#include "ui/HelpLayout.h"

namespace lirandol::test {
namespace {

using ::testing::HasSubstr;

constexpr char kFull[] =
    "lirandol-cli: не удалось записать на стандартный вывод (На устройстве не осталось места)\n";

TEST(CliStandardOutput, AFullDeviceIsAnErrorWithItsReason) {
    PtyPeer silent;  // a line with nothing on it: the search finds nothing
    const std::pair<std::string, int> cases[] = {
        {"ports --json", 2},
        {"ports", 2},
        {"--help", 2},
        {"program --help", 2},
        {"--version", 2},
        {"image", 2},
        {"find --ports " + silent.PortName(), 2},  // "Не найден" lost: not the "no acceptor" 1
        // The silent port's name is lost, and the error told already keeps its status.
        {"find --ports " + silent.PortName() + ",lirandol-no-such-port", 3},
    };
    for (const auto& [arguments, status] : cases) {
        SCOPED_TRACE(arguments);
        std::string err;
        const CliResult result = RunCliApart(LIRANDOL_CLI_PATH, arguments + " >/dev/full", err);
        EXPECT_EQ(result.status, status);
        EXPECT_THAT(err, ::testing::EndsWith(kFull));
    }
}

TEST(CliStandardOutput, APipeWhoseReaderHasGoneIsAnErrorWithItsReason) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"image"}, std::vector<std::string>{"--help"},
          std::vector<std::string>{"ports", "--json"}}) {
        SCOPED_TRACE(arguments.front());
        ChildOptions options;
        options.closedStandardOutput = true;
        ChildProcess tool(LIRANDOL_CLI_PATH, arguments, options);
        const ChildEnding ending = tool.Finish();
        EXPECT_EQ(ending.status, 2);
        EXPECT_EQ(ending.err,
                  "lirandol-cli: не удалось записать на стандартный вывод (Обрыв канала)\n");
    }
}

struct TerminalRun {
    int status = -1;
    std::string screen;  // all the terminal was sent, its line ends as the program wrote them
};

// Runs the tool with standard error (and, with `outputToo`, standard output) on a new
// pseudo-terminal of `columns` columns, TERM set to `term` (unset when null).
TerminalRun RunOnTerminal(const std::vector<std::string>& arguments, const char* term,
                          unsigned short columns, bool outputToo) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    const std::string slavePath = ::ptsname(master);
    const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(slave, 0);
    termios settings{};
    ::tcgetattr(slave, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);  // the program's own line ends
    ::tcsetattr(slave, TCSANOW, &settings);
    const winsize size{24, columns, 0, 0};
    ::ioctl(slave, TIOCSWINSZ, &size);

    std::vector<std::string> words{LIRANDOL_CLI_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(outputToo ? slave : null, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        if (term != nullptr) {
            ::setenv("TERM", term, 1);
        } else {
            ::unsetenv("TERM");
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(slave);
    TerminalRun run;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(master, chunk, sizeof chunk);
        if (got <= 0 && !(got < 0 && errno == EINTR)) {
            break;  // EIO once the program has closed the terminal's last descriptor
        }
        if (got > 0) {
            run.screen.append(chunk, static_cast<std::size_t>(got));
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

using test::TextLines;

// The words of a help, but the backslashes after which an example's command goes on.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words = test::TextWords(text);
    words.erase(std::remove(words.begin(), words.end(), "\\"), words.end());
    return words;
}

// Each command's help on terminals of three widths and through a pipe (80 columns): no line
// wider, and the same words in the same order each time, so none was cut.
TEST(CliHelp, FitsTheTerminalItIsShownOnWithNoWordCut) {
    for (const std::string command : {"", "ports", "find", "program", "image", "simulate"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> arguments;
        if (!command.empty()) {
            arguments.push_back(command);
        }
        arguments.push_back("--help");
        std::optional<std::vector<std::string>> words;
        for (const unsigned short columns : std::vector<unsigned short>{40, 64, 132}) {
            const TerminalRun run = RunOnTerminal(arguments, "xterm", columns, true);
            EXPECT_EQ(run.status, 0);
            for (const std::string& line : TextLines(run.screen)) {
                EXPECT_LE(TextColumns(line), columns) << line;
            }
            if (words) {
                EXPECT_EQ(Words(run.screen), *words) << columns << " columns";
            }
            words = Words(run.screen);
        }
        std::string help;
        const CliResult piped = RunCliApart(LIRANDOL_CLI_PATH, command + " --help", help);
        EXPECT_EQ(Words(piped.out), *words);
        std::size_t widest = 0;
        for (const std::string& line : TextLines(piped.out)) {
            widest = std::max(widest, TextColumns(line));
        }
        EXPECT_LE(widest, 80U);
        EXPECT_GT(widest, 64U) << "laid out for 80 columns";
        EXPECT_THAT(piped.out, HasSubstr("  -h, --help "));
        EXPECT_THAT(piped.out, HasSubstr("\nКоды завершения:\n  0 "));
    }
}

// The progress of `program --all` on a terminal: redrawn in place where the terminal moves its
// cursor, printed line after line (each port's count growing, never an escape) where it does not.
TEST(CliTerminal, AllPrintsItsLinesInOrderWhereTheTerminalCannotMoveItsCursor) {
    const TerminalRun dumb = RunOnTerminal({"program", "--all", "--simulate"}, "dumb", 80, false);
    EXPECT_EQ(dumb.status, 0) << dumb.screen;
    EXPECT_EQ(dumb.screen.find('\x1b'), std::string::npos) << dumb.screen;
    const std::regex progress(R"((\S+) +\[[# ]{30}\] +(\d+)/187)");
    std::vector<int> counts;
    for (const std::string& line : TextLines(dumb.screen)) {
        std::smatch match;
        if (std::regex_match(line, match, progress)) {
            counts.push_back(std::stoi(match[2]));
        }
    }
    ASSERT_GE(counts.size(), 3U) << dumb.screen;
    EXPECT_EQ(counts.front(), 0);
    EXPECT_EQ(counts.back(), 187);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end())) << dumb.screen;

    const TerminalRun xterm = RunOnTerminal({"program", "--all", "--simulate"}, "xterm", 80, false);
    EXPECT_EQ(xterm.status, 0) << xterm.screen;
    EXPECT_THAT(xterm.screen, HasSubstr("\x1b[1A\r\x1b[2K"));
}

}  // namespace
}  // namespace lirandol::test
