// SPDX-License-Identifier: GPL-3.0-or-later
// A port that is somebody else's, told before it is opened: another program that simply has it
// open, a live UUCP lock file, and the terminals the program itself runs in. Against plain
// pseudo-terminals held by child processes, not the virtual acceptor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "link/BusyCheckRound.h"
#include "link/linux/LinuxBackend.h"
#include "link/linux/PortHolders.h"
#include "sim/PseudoTerminal.h"
#include "tests/link/linux/LinuxTestSupport.h"
#include "tests/link/linux/PrivateMounts.h"
#include "tests/support/TestFolder.h"

namespace lirandol::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBusy = "Порт занят другой программой";

// A child process that sleeps with `fd` as its standard input until it is ended.
class HoldingChild {
  public:
    explicit HoldingChild(int fd) : pid_(::fork()) {
        if (pid_ == 0) {
            ::dup2(fd, STDIN_FILENO);
            ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~HoldingChild() { End(); }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    pid_t Pid() const { return pid_; }
    // Waits until the child runs `sleep` (its descriptors are then its own for good).
    bool Ready() const {
        const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
        return WaitUntil(
            [&] {
                std::error_code error;
                return fs::read_symlink(exe, error).filename() == "sleep";
            },
            kPatience);
    }
    void End() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_;
};

// A PID no process has: a child that has already been waited for.
pid_t DeadPid() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(OtherUsers, APortAnotherProcessHasOpenIsBusyAndIsNotOpened) {
    PseudoTerminal pty;
    HoldingChild holder(pty.Slave());
    ASSERT_TRUE(holder.Ready());
    // The test's own descriptor of the slave stays open: our own process does not count.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, pty.SlavePath().c_str(), IN_OPEN), 0);

    LinuxBackend backend;
    const std::optional<EComPort> error = ComErrorOf([&] { backend.OpenDevice(pty.PortName()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->FailedStep(), ComError::Busy);
    EXPECT_EQ(std::string_view(error->what()), kBusy);
    EXPECT_EQ(error->OsError(), EBUSY);
    EXPECT_EQ(error->ErrorKind(), PortErrorKind::Busy);
    std::array<char, 4096> events{};
    EXPECT_LT(::read(watch, events.data(), events.size()), 0) << "the port was opened";
    ::close(watch);

    holder.End();
    backend.OpenDevice(pty.PortName());
    backend.CloseDevice();
}

// The opens of one round share the round's one look: the port another process had open then is
// busy for each of them, a free one opens, and the look is not made again when the holder goes.
TEST(OtherUsers, TheOpensOfOneRoundShareOneLookAtWhatOtherProcessesHold) {
    PseudoTerminal held;
    PseudoTerminal free;
    free.CloseSlave();
    HoldingChild holder(held.Slave());
    ASSERT_TRUE(holder.Ready());
    struct stat status {};
    ASSERT_EQ(::fstat(held.Slave(), &status), 0);
    const BusyCheckRound::Devices devices = DevicesOtherProcessesHold();
    EXPECT_TRUE(std::binary_search(devices.begin(), devices.end(), HeldDeviceOf(status)));
    EXPECT_TRUE(std::is_sorted(devices.begin(), devices.end()));

    const auto round = std::make_shared<BusyCheckRound>();
    for (int i = 0; i < 2; ++i) {
        LinuxBackend backend;
        backend.JoinBusyCheckRound(round);
        const std::optional<EComPort> error =
            ComErrorOf([&] { backend.OpenDevice(held.PortName()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->FailedStep(), ComError::Busy);
        backend.OpenDevice(free.PortName());
        backend.CloseDevice();
        holder.End();  // after the round's look: the second pass still sees the port held
    }
    LinuxBackend alone;  // an open of its own looks again
    alone.OpenDevice(held.PortName());
    alone.CloseDevice();
}

// Every devpts instance numbers its pseudo-terminals from 0: a container's terminal of our port's
// number, held there, is not ours, and our port opens. A child with mounts of its own makes such
// an instance and holds its terminal of that number; the look through /proc finds that number
// held, and the node itself tells the two terminals apart.
TEST(OtherUsers, APseudoTerminalOfOurNumberHeldInAnotherDevptsLeavesOursFree) {
    PseudoTerminal ours;
    ours.CloseSlave();
    const std::string number = fs::path(ours.SlavePath()).filename().string();
    const fs::path folder = MakeTestFolder("lirandol-devpts");
    MountsChild child = StartWithMountsOfItsOwn([&](int out, int in) {
        auto tell = [out](const std::string& text) {
            return ::write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        };
        if (::mount("devpts", folder.c_str(), "devpts", 0, "newinstance,ptmxmode=0666") != 0) {
            return tell(std::string("no devpts instance of its own may be mounted here: ") +
                        std::strerror(errno))
                       ? 2
                       : 1;
        }
        // Terminals are numbered from the lowest free one: open them until ours has a twin.
        const std::string ptmx = (folder / "ptmx").string();
        for (int opened = 0; opened < 4096; ++opened) {
            const int master = ::open(ptmx.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            int unlock = 0;
            unsigned twin = 0;
            if (master < 0 || ::ioctl(master, TIOCSPTLCK, &unlock) != 0 ||
                ::ioctl(master, TIOCGPTN, &twin) != 0) {
                return tell(std::string("no terminal in the new instance: ") + std::strerror(errno))
                           ? 2
                           : 1;
            }
            if (std::to_string(twin) == number) {
                const std::string slave = (folder / number).string();
                if (::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC) < 0 || !tell("held\n")) {
                    return 1;
                }
                char ignored = 0;
                [[maybe_unused]] const ssize_t end = ::read(in, &ignored, 1);  // until released
                return 0;
            }
        }
        return 1;
    });
    ASSERT_GE(child.pid, 0);
    const std::string told = ReadFromChild(
        child.fromChild, [](const std::string& text) { return text.ends_with("\n"); });
    if (told != "held\n") {
        const int status = EndChild(child);
        fs::remove_all(folder);
        if (status == 2) {
            GTEST_SKIP() << told;
        }
        FAIL() << "child status " << status;
    }
    struct stat status {};
    ASSERT_EQ(::stat(ours.SlavePath().c_str(), &status), 0);
    const BusyCheckRound::Devices devices = DevicesOtherProcessesHold();
    EXPECT_TRUE(std::any_of(
        devices.begin(), devices.end(),
        [&](const BusyCheckRound::HeldDevice& d) { return d.device == status.st_rdev; }))
        << "the twin has our number";
    EXPECT_FALSE(AnotherProcessHasOpen(HeldDeviceOf(status)));

    LinuxBackend alone;
    alone.OpenDevice(ours.PortName());
    alone.CloseDevice();
    const auto round = std::make_shared<BusyCheckRound>();
    LinuxBackend inARound;
    inARound.JoinBusyCheckRound(round);
    inARound.OpenDevice(ours.PortName());
    inARound.CloseDevice();
    EXPECT_EQ(EndChild(child), 0);
    fs::remove_all(folder);
}

// The lock directory of the system, where the other program would put its file; skipped where
// this user may not write there.
class UucpLock : public ::testing::Test {
  protected:
    void SetUp() override {
        lockFile_ =
            fs::path("/run/lock") / ("LCK.." + fs::path(pty_.SlavePath()).filename().string());
        if (::access("/run/lock", W_OK) != 0) {
            GTEST_SKIP() << "/run/lock is not writable here";
        }
        fs::remove(lockFile_);  // left by a run that crashed: this terminal is new
        pty_.CloseSlave();      // nobody has the port open: only the lock file speaks
    }
    void TearDown() override { fs::remove(lockFile_); }

    void WriteAscii(pid_t pid) {
        std::ofstream file(lockFile_, std::ios::trunc);
        char text[16];
        std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
        file << text;
    }
    void WriteBinary(pid_t pid) {
        std::ofstream file(lockFile_, std::ios::trunc | std::ios::binary);
        const int value = static_cast<int>(pid);
        file.write(reinterpret_cast<const char*>(&value), sizeof value);
    }
    std::optional<ComError> OpenError() {
        LinuxBackend backend;
        try {
            backend.OpenDevice(pty_.PortName());
            backend.CloseDevice();
            return std::nullopt;
        } catch (const EComPort& e) {
            return e.FailedStep();
        }
    }

    PseudoTerminal pty_;
    fs::path lockFile_;
};

TEST_F(UucpLock, ALiveLockInEitherFormIsBusyAndAStaleOneIsIgnoredAndLeftAlone) {
    PseudoTerminal other;
    HoldingChild live(other.Slave());  // a running process that is not the test
    ASSERT_TRUE(live.Ready());
    WriteAscii(live.Pid());
    EXPECT_EQ(OpenError(), ComError::Busy);
    WriteBinary(live.Pid());
    EXPECT_EQ(OpenError(), ComError::Busy);

    const pid_t dead = DeadPid();
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "ASCII");
        binary ? WriteBinary(dead) : WriteAscii(dead);
        const auto before = fs::file_size(lockFile_);
        EXPECT_EQ(OpenError(), std::nullopt);
        ASSERT_TRUE(fs::exists(lockFile_));
        EXPECT_EQ(fs::file_size(lockFile_), before);
    }
}

TEST(UucpLockFiles, AreLookedForUnderEveryNameOfThePortAndInEveryDirectory) {
    const fs::path dir = MakeTestFolder("lirandol-locks");
    const fs::path other = dir / "var";
    fs::create_directories(other);
    const std::vector<fs::path> dirs{dir, other};
    const std::vector<std::string> names{"LCK..by-id-link", "LCK..ttyUSB0"};
    EXPECT_FALSE(LiveUucpLockExists(dirs, names));
    std::ofstream(other / "LCK..ttyUSB0") << "  " << ::getppid() << "\n";  // a running parent
    EXPECT_TRUE(LiveUucpLockExists(dirs, names));
    std::ofstream(other / "LCK..ttyUSB0", std::ios::trunc) << ::getpid() << "\n";  // ourselves
    EXPECT_FALSE(LiveUucpLockExists(dirs, names));
    std::ofstream(other / "LCK..ttyUSB0", std::ios::trunc) << "garbage\n";
    EXPECT_FALSE(LiveUucpLockExists(dirs, names));
    fs::remove_all(dir);

    EXPECT_EQ(UucpLockNames("/dev/ttyLirandolMissing0"),
              std::vector<std::string>{"LCK..ttyLirandolMissing0"});
}

// Runs `check` in a child process whose standard input (and, with `controlling`, controlling
// terminal) is the slave of `pty`; returns the child's exit status.
int InChildOnTerminal(const PseudoTerminal& pty, bool controlling, int (*check)(const std::string&),
                      const std::string& portName) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (controlling) {
            ::setsid();
        }
        // Opened without O_NOCTTY by a session leader without a terminal: its controlling one.
        const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | (controlling ? 0 : O_NOCTTY));
        if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) {
            ::_exit(100);
        }
        ::_exit(check(portName));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

// 0 when every name is refused as the program's own terminal; otherwise the number of the name
// that was not.
int RefusedAsOwnTerminal(const std::string& portName) {
    const std::string names[] = {portName, "/dev/stdin", "/dev/fd/0", "/dev/tty"};
    int number = 0;
    for (const std::string& name : names) {
        ++number;
        if (name == "/dev/tty" && ::open("/dev/tty", O_RDONLY | O_NOCTTY) < 0) {
            continue;  // no controlling terminal in this child
        }
        try {
            LinuxBackend backend;
            backend.OpenDevice(name);
            return number;
        } catch (const EComPort& e) {
            if (e.FailedStep() != ComError::OwnTerminal ||
                std::string_view(e.what()) !=
                    "Это терминал, в котором работает сама программа, а не COM-порт") {
                return 10 + number;
            }
        }
    }
    return 0;
}

TEST(OtherUsers, TheProgramsOwnTerminalIsRefusedBeforeAnythingIsWritten) {
    for (const bool controlling : {true, false}) {
        SCOPED_TRACE(controlling ? "controlling terminal and standard input" : "standard input");
        PseudoTerminal pty;
        termios before{};
        ASSERT_EQ(::tcgetattr(pty.Slave(), &before), 0);
        EXPECT_EQ(InChildOnTerminal(pty, controlling, RefusedAsOwnTerminal, pty.PortName()), 0);
        termios after{};
        ASSERT_EQ(::tcgetattr(pty.Slave(), &after), 0);
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "its settings changed";
        std::array<char, 64> written{};
        EXPECT_LT(::read(pty.Master(), written.data(), written.size()), 0) << "it was written to";
    }
}

}  // namespace
}  // namespace lirandol::test
