// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol-cli given a wrong command line: unknown commands and options, values out of range,
// empty or malformed port lists, and port names that lead outside /dev. Each ends with a clear
// message and exit status 2
// (3 for a port name refused as no port), and nothing is opened: neither the acceptor's port
// named beside the mistake, nor the file a name outside /dev points at.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/VirtualAcceptor.h"
#include "tests/support/CliProcess.h"

namespace lirandol::test {
namespace {

// Tells whether anything opened a file since the watch began.
class OpenWatch {
  public:
    explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(::inotify_add_watch(fd_, path.c_str(), IN_OPEN), 0) << path;
    }
    ~OpenWatch() { ::close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // Whether it was opened since the last look.
    bool Opened() {
        alignas(inotify_event) char events[4096];
        bool opened = false;
        while (::read(fd_, events, sizeof events) > 0) {
            opened = true;
        }
        return opened;
    }

  private:
    int fd_;
};

// A file outside /dev that port names try to reach.
class Bait {
  public:
    Bait() {
        char path[] = "/tmp/lirandol-bait-XXXXXX";
        const int fd = ::mkstemp(path);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, kContent, sizeof kContent - 1),
                  static_cast<ssize_t>(sizeof kContent - 1));
        ::close(fd);
        path_ = path;
    }
    ~Bait() { ::unlink(path_.c_str()); }
    const std::string& Path() const { return path_; }
    bool Untouched() const {
        std::ifstream in(path_, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), {});
        return content == kContent;
    }

  private:
    static constexpr char kContent[] = "not a port\n";
    std::string path_;
};

struct BadLine {
    std::string arguments;
    std::string says;     // the message's problem, after "lirandol-cli: "
    std::string command;  // whose help the hint points to, "" for the tool's own
};

// "{p}" in a case stands for the acceptor's port, which the mistake beside it must keep closed.
std::string WithPort(std::string arguments, const std::string& port) {
    for (std::size_t at; (at = arguments.find("{p}")) != std::string::npos;) {
        arguments.replace(at, 3, port);
    }
    return arguments;
}

// Each mistake is named for what it is (an unknown option or command, with the name it is a slip
// for where one is close; a value with its range in whole numbers), and the hint points to the
// help of the command it was made in.
TEST(CliBadInput, UsageErrorsSayWhatIsWrongAndOpenNothing) {
    VirtualAcceptor acceptor;
    OpenWatch watch(acceptor.DevicePath());
    const std::vector<BadLine> lines = {
        {"", "укажите команду: ports, find, program, image или simulate", ""},
        {"frobnicate --ports {p}", "неизвестная команда frobnicate", ""},
        {"flash --ports {p}", "неизвестная команда flash", ""},
        {"progam --port {p}", "неизвестная команда progam (может быть, program?)", ""},
        {"--prot {p} program", "неизвестный параметр --prot", ""},
        {"program --prot {p}", "неизвестный параметр --prot (может быть, --port?)", "program"},
        {"program --prot={p}", "неизвестный параметр --prot (может быть, --port?)", "program"},
        {"program --port {p} --jurnal x", "неизвестный параметр --jurnal (может быть, --journal?)",
         "program"},
        {"ports --verb", "неизвестный параметр --verb (может быть, --verbose?)", "ports"},
        {"find --bogus --ports {p}", "неизвестный параметр --bogus", "find"},
        {"find extra --ports {p}", "лишний аргумент: extra", "find"},
        {"find --ports", "--ports: не указано значение ИМЯ,ИМЯ,...", "find"},
        {"find --ports ''", "в списке портов пустое имя", "find"},
        {"find --ports ,", "в списке портов пустое имя", "find"},
        {"find --ports {p},,{p}", "в списке портов пустое имя", "find"},
        {"find --ports ,{p}", "в списке портов пустое имя", "find"},
        {"program --ports {p},", "в списке портов пустое имя", "program"},
        {"find --ports {p},{p}", "порт {p} указан дважды", "find"},
        {"program --port", "--port: не указано значение ИМЯ", "program"},
        {"program --port ''", "пустое имя порта", "program"},
        {"program --journal '' --port {p}", "пустое имя журнала", "program"},
        {"program --port {p} --ports {p}", "--ports нельзя указывать вместе с --port", "program"},
        {"program --port {p} --simulate", "--simulate нельзя указывать вместе с --port", "program"},
        {"find --all --trace --ports {p}", "--trace нельзя указывать вместе с --all", "find"},
        {"program --watch --count 0", "--count: нужно целое число от 1 до 2147483647, указано: 0",
         "program"},
        {"program --watch --count 2.5",
         "--count: нужно целое число от 1 до 2147483647, указано: 2.5", "program"},
        {"program --watch --count 99999999999",
         "--count: нужно целое число от 1 до 2147483647, указано: 99999999999", "program"},
        {"simulate --count 0", "--count: нужно целое число от 1 до 64, указано: 0", "simulate"},
        {"simulate --count many", "--count: нужно целое число от 1 до 64, указано: many",
         "simulate"},
        {"find --open-timeout 3 --ports {p}", "--open-timeout действует только с --all или --watch",
         "find"},
        {"find --all --open-timeout 0.01 --ports {p}",
         "--open-timeout: нужно число от 0.1 до 600, указано: 0.01", "find"},
    };
    for (const BadLine& line : lines) {
        const std::string arguments = WithPort(line.arguments, acceptor.PortName());
        SCOPED_TRACE(arguments);
        const CliResult result = RunCli(LIRANDOL_CLI_PATH, arguments);
        EXPECT_EQ(result.status, 2) << result.out;
        const std::string help = line.command.empty() ? "lirandol-cli --help"
                                                      : "lirandol-cli " + line.command + " --help";
        EXPECT_EQ(result.out, "lirandol-cli: " + WithPort(line.says, acceptor.PortName()) +
                                  "\nПодробнее: " + help + "\n");
        EXPECT_FALSE(watch.Opened());
    }
    EXPECT_EQ(acceptor.Report().opens, 0);
}

TEST(CliBadInput, NamesLeadingOutsideDevAreRefusedWithoutTouchingTheFile) {
    Bait bait;
    OpenWatch watch(bait.Path());
    const std::string relative = bait.Path().substr(1);  // "tmp/lirandol-bait-..."
    const std::vector<std::string> names = {
        bait.Path(),              // an absolute path elsewhere
        "../" + relative,         // up out of /dev
        "/dev/../" + relative,    // up out of /dev, spelt absolute
        "pts/../../" + relative,  // down and further up
        "./../" + relative,       // a "." first
        "/dev//../" + relative,   // an empty segment
        "/" + bait.Path(),        // a doubled root
    };
    for (const std::string& name : names) {
        for (const std::string command : {"find --ports ", "program --port "}) {
            SCOPED_TRACE(command + name);
            const CliResult result = RunCli(LIRANDOL_CLI_PATH, command + "'" + name + "'");
            EXPECT_EQ(result.status, 3);
            // Refused by its name alone: no system call failed, so no reason of the system.
            EXPECT_EQ(result.out,
                      name + (command.starts_with("find")
                                  ? ": Попытка открыть несуществующий COM-порт.\n"
                                  : ": Попытка открыть несуществующий COM-порт: записано 0 из 187 "
                                    "кадров. Проверьте кабель и прошейте снова.\n"));
            EXPECT_FALSE(watch.Opened());
        }
    }
    // Inside /dev, a link that leads out (/dev/fd/0 -> the file on standard input) is followed
    // only to be refused as no serial device: the file is not written.
    const CliResult viaLink =
        RunCli(LIRANDOL_CLI_PATH, "program --port fd/0 < '" + bait.Path() + "'");
    EXPECT_EQ(viaLink.status, 3);
    EXPECT_TRUE(viaLink.out.starts_with("fd/0: Попытка открыть несуществующий COM-порт: "))
        << viaLink.out;
    EXPECT_TRUE(bait.Untouched());
    // So is a link of the kind /dev/serial/by-id holds, made where the test may write inside /dev.
    const std::string shmLink = "/dev/shm/lirandol-bait-link-" + std::to_string(::getpid());
    watch.Opened();  // forget the shell's own open for the redirection above
    if (::symlink(bait.Path().c_str(), shmLink.c_str()) == 0) {
        const CliResult viaShm = RunCli(LIRANDOL_CLI_PATH, "program --port " + shmLink);
        ::unlink(shmLink.c_str());
        EXPECT_EQ(viaShm.status, 3);
        EXPECT_EQ(viaShm.out, shmLink +
                                  ": Попытка открыть несуществующий COM-порт: записано 0 из "
                                  "187 кадров. Проверьте кабель и прошейте снова.\n");
        EXPECT_FALSE(watch.Opened());
    }
}

}  // namespace
}  // namespace lirandol::test
