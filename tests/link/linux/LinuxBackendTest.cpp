// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <system_error>
#include <vector>

#include "link/linux/LinuxBackend.h"
#include "sim/PseudoTerminal.h"
#include "sim/VirtualAcceptor.h"
#include "tests/link/linux/LinuxTestSupport.h"
#include "tests/support/Emulator.h"

namespace lirandol::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kBlockEnd{0x89, 0x01, 0x02, 0x03, 0x8F};

constexpr std::string_view kNotFound = "Попытка открыть несуществующий COM-порт";
constexpr std::string_view kBusy = "Порт занят другой программой";

TEST(LinuxBackend, OpensRawAt9600WithNoFlowControlAndLeavesNoLockBehind) {
    PseudoTerminal pty;
    // Start from a cooked line with flow control, parity and another speed.
    termios cooked{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &cooked), 0);
    cooked.c_iflag |= IXON | IXOFF | ICRNL;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_cflag |= CRTSCTS | CSTOPB;
    cooked.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    cfsetospeed(&cooked, B1200);
    cfsetispeed(&cooked, B1200);
    ASSERT_EQ(::tcsetattr(pty.Slave(), TCSANOW, &cooked), 0);

    LinuxBackend backend;
    OpenLikeThePortObject(backend, pty.PortName());  // DTR/RTS on a pty: no error
    termios line{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &line), 0);
    EXPECT_EQ(cfgetospeed(&line), B9600);
    EXPECT_EQ(cfgetispeed(&line), B9600);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0U);
    EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY | INPCK | ICRNL | ISTRIP), 0U);
    EXPECT_EQ(line.c_oflag & OPOST, 0U);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0U);

    int exclusive = 0;
    if (!test::Emulator().empty() && ::ioctl(pty.Slave(), TIOCGEXCL, &exclusive) != 0) {
        GTEST_SKIP() << test::Emulator() << " does not pass TIOCGEXCL on to the kernel: "
                     << "the port's exclusive mode cannot be read back";
    }
    ASSERT_EQ(::ioctl(pty.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    backend.SetDtr(false);
    backend.SetRts(false);
    backend.AbortPendingIo();
    backend.ClearBuffers(true, true);
    backend.CloseDevice();
    // The terminal outlives the close here (our descriptor keeps it): it must not stay exclusive,
    // or nobody but root could open it again.
    ASSERT_EQ(::ioctl(pty.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
}

TEST(LinuxBackend, RefusesTheStepsWithoutAMeaningHere) {
    PseudoTerminal pty;
    LinuxBackend backend;
    backend.OpenDevice(pty.PortName());
    ExpectComError([&] { backend.SetBufferSizes(0, 2048); }, ComError::SetupComm,
                   "Ошибка функции SetupComm");
    ExpectComError([&] { backend.ApplyLineSettings(LineSettings{.baudRate = 14400}); },
                   ComError::SetCommState, "Ошибка функции SetCommState");
    // A pseudo-terminal carries no parity: what the driver did not keep is not reported as set.
    ExpectComError([&] { backend.ApplyLineSettings(LineSettings{.parity = TParity::paEven}); },
                   ComError::SetCommState, "Ошибка функции SetCommState");
    TComTimeouts blockingRead;
    blockingRead.ReadInterval = 0;
    ExpectComError([&] { backend.ApplyTimeouts(ToSystemTimeouts(blockingRead)); },
                   ComError::SetCommTimeouts, "Ошибка функции SetCommTimeouts");
}

TEST(LinuxBackend, APortHeldElsewhereIsBusy) {
    VirtualAcceptor acceptor;
    LinuxBackend first;
    OpenLikeThePortObject(first, acceptor.PortName());

    LinuxBackend second;
    ExpectComError([&] { second.OpenDevice(acceptor.PortName()); }, ComError::Busy, kBusy);
    // The long form names the same port.
    ExpectComError([&] { second.OpenDevice(acceptor.DevicePath()); }, ComError::Busy, kBusy);

    first.CloseDevice();
    second.OpenDevice(acceptor.DevicePath());  // the failed opens held nothing
    second.CloseDevice();

    // Another program that locks the port the same way.
    const int other = ::open(acceptor.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ExpectComError([&] { second.OpenDevice(acceptor.PortName()); }, ComError::Busy, kBusy);
    ::close(other);
}

TEST(LinuxBackend, TheOwnerWakesPreciselyOnlyWhileItsPortIsOpen) {
    VirtualAcceptor acceptor;
    const int before = ::prctl(PR_GET_TIMERSLACK, 0L, 0L, 0L, 0L);
    {
        LinuxBackend backend;
        OpenLikeThePortObject(backend, acceptor.PortName());
        EXPECT_EQ(::prctl(PR_GET_TIMERSLACK, 0L, 0L, 0L, 0L), 1);
        backend.CloseDevice();
        EXPECT_EQ(::prctl(PR_GET_TIMERSLACK, 0L, 0L, 0L, 0L), before);
        OpenLikeThePortObject(backend, acceptor.PortName());
    }  // released with the backend too
    EXPECT_EQ(::prctl(PR_GET_TIMERSLACK, 0L, 0L, 0L, 0L), before);
}

TEST(LinuxBackend, OpensNoFileOutsideDevNorAnythingThatIsNoTerminal) {
    VirtualAcceptor acceptor;
    acceptor.StaySilent();
    const std::filesystem::path decoy =
        std::filesystem::temp_directory_path() / ("lirandol-decoy-" + std::to_string(::getpid()));
    std::ofstream(decoy) << "not a port\n";
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, decoy.c_str(), IN_OPEN), 0);
    // A device that is no terminal is told from its class, before any open that could set it
    // off.
    ASSERT_GE(::inotify_add_watch(watch, "/dev/full", IN_OPEN), 0);

    const std::string relativeDecoy = "../" + decoy.relative_path().string();
    const std::string names[] = {
        "ttyLirandolMissing0",
        "pts/999999999",
        "null",  // a character device, but no terminal
        "full",  // the same, and not even opened (below)
        "shm",   // a directory
        decoy.string(),
        relativeDecoy,
        "pts/" + relativeDecoy,
        "pts/../" + acceptor.PortName(),  // would reach a real port, but not by a plain path
        "",
    };
    LinuxBackend backend;
    for (const std::string& name : names) {
        SCOPED_TRACE("name: " + name);
        ExpectComError([&] { backend.OpenDevice(name); }, ComError::NotFound, kNotFound);
    }
    std::array<char, 4096> events{};
    EXPECT_LT(::read(watch, events.data(), events.size()), 0)
        << "the decoy file or /dev/full was opened";
    EXPECT_EQ(acceptor.Report().opens, 0);
    ::close(watch);
    std::filesystem::remove(decoy);
}

// What opening `port` as a user who may not gives: "kind errno message", or what went wrong.
std::string RefusedOpen(const std::string& port) {
    try {
        LinuxBackend backend;
        backend.OpenDevice(port);
        return "opened";
    } catch (const EComPort& e) {
        return std::to_string(static_cast<int>(e.FailedStep())) + " " +
               std::to_string(e.OsError()) + " " + e.what();
    }
}

std::string Refusal(std::string_view group) {
    return std::to_string(static_cast<int>(ComError::PermissionDenied)) + " " +
           std::to_string(EACCES) + " " + PermissionDeniedMessage(group);
}

// RefusedOpen as the unprivileged user nobody, in a child process (root opens anything).
std::string RefusedOpenAsNobody(const std::string& port) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const std::string said =
            ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0
                ? RefusedOpen(port)
                : "cannot become nobody";
        const ssize_t written = ::write(pipeFds[1], said.data(), said.size());
        ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string said;
    char chunk[256];
    for (ssize_t got = 0; (got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) {
        said.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    return said;
}

// A gid no group of this system has.
gid_t UnnamedGid() {
    gid_t gid = 54321;
    while (::getgrgid(gid) != nullptr) {
        ++gid;
    }
    return gid;
}

// The refusal names the group the device file really belongs to, which differs between
// distributions; a group without a name, or one that may not open the device either, leaves the
// usual dialout.
TEST(LinuxBackend, APortTheUserMayNotOpenNamesTheGroupOfItsDevice) {
    PseudoTerminal pty;
    if (::geteuid() != 0) {
        // Without root the group cannot be changed; with mode 0 no group may open it either.
        ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0), 0);
        EXPECT_EQ(RefusedOpen(pty.PortName()), Refusal(""));
        return;
    }
    struct Case {
        gid_t gid;
        mode_t mode;
        std::string named;  // the group the message names
    };
    std::vector<Case> cases{{UnnamedGid(), 0660, "dialout"}};
    for (const char* name : {"uucp", "dialout"}) {
        if (const group* named = ::getgrnam(name)) {
            cases.push_back({named->gr_gid, 0660, name});
            cases.push_back({named->gr_gid, 0600, "dialout"});
        }
    }
    ASSERT_GE(cases.size(), 3U) << "this system has neither a uucp nor a dialout group";
    for (const Case& c : cases) {
        SCOPED_TRACE("gid " + std::to_string(c.gid) + ", mode " + std::to_string(c.mode));
        ASSERT_EQ(::chown(pty.SlavePath().c_str(), 0, c.gid), 0);
        ASSERT_EQ(::chmod(pty.SlavePath().c_str(), c.mode), 0);
        EXPECT_EQ(RefusedOpenAsNobody(pty.PortName()), Refusal(c.named));
    }
}

TEST(LinuxBackend, AReadReturnsAtOnceWithWhatHasArrived) {
    VirtualAcceptor acceptor;
    acceptor.SendInsteadOfReply({0x98, 0x01});
    LinuxBackend backend;
    OpenLikeThePortObject(backend, acceptor.PortName());
    ASSERT_TRUE(WaitUntil([&] { return backend.InputCount() == 2; }, kPatience));

    std::array<std::uint8_t, 5> buffer{};
    const auto started = Clock::now();
    EXPECT_EQ(backend.Read(buffer), 2U);
    EXPECT_EQ(buffer[0], 0x98);
    EXPECT_EQ(buffer[1], 0x01);
    EXPECT_EQ(backend.Read(buffer), 0U);
    EXPECT_LT(Clock::now() - started, 500ms);
    EXPECT_EQ(backend.InputCount(), 0U);
    backend.CloseDevice();
}

TEST(LinuxBackend, AWriteThatCannotDrainGivesUpAfterItsTimeout) {
    VirtualAcceptor acceptor;
    acceptor.StaySilent();
    acceptor.StopDraining();
    LinuxBackend backend;
    OpenLikeThePortObject(backend, acceptor.PortName());

    auto started = Clock::now();
    EXPECT_EQ(backend.Write(kBlockEnd), 0U);  // 100 ms per byte + 1000 ms = 1500 ms
    const auto gaveUpAfter = Clock::now() - started;
    EXPECT_FALSE(backend.LastWriteOnTheLine());  // nothing of it reached the line
    EXPECT_GE(gaveUpAfter, 1400ms);
    EXPECT_LE(gaveUpAfter, 2500ms);

    backend.CloseDevice();
    acceptor.StopDraining(false);
    OpenLikeThePortObject(backend, acceptor.PortName());
    started = Clock::now();
    EXPECT_EQ(backend.Write(kBlockEnd), 5U);
    // It returns once the bytes have had their time on the line: 5 * 10 bits at 9600 baud.
    EXPECT_GE(Clock::now() - started, 5ms);
    ASSERT_TRUE(
        acceptor.WaitFor([](const AcceptorReport& r) { return r.blockEnds == 1; }, kPatience));
    EXPECT_EQ(acceptor.Report().received, kBlockEnd);  // nothing of the write that gave up
    backend.CloseDevice();
}

// Runs WaitEvents on a thread of its own, as the event thread does, and notes its CPU time.
class EventWait {
  public:
    EventWait(SerialBackend& backend)
        : thread_([this, &backend] {
              try {
                  const LineEvents events = backend.WaitEvents(kAllLineEvents);
                  cpu_ = ThreadCpuTime();
                  result_.set_value(events);
              } catch (...) {
                  result_.set_exception(std::current_exception());
              }
          }) {}
    ~EventWait() { thread_.join(); }

    bool Returned(std::chrono::milliseconds within) {
        return future_.wait_for(within) == std::future_status::ready;
    }
    LineEvents Events() { return future_.get(); }
    std::chrono::nanoseconds Cpu() const { return cpu_; }

  private:
    std::promise<LineEvents> result_;
    std::future<LineEvents> future_ = result_.get_future();
    std::chrono::nanoseconds cpu_{};
    std::thread thread_;
};

// Far below what a thread that polled in a loop for the same time would use.
constexpr auto kIdleCpu = 100ms;

TEST(LinuxBackend, ReportsEachArrivalOnceAndSleepsWhileBytesSitUnread) {
    VirtualAcceptor acceptor;
    acceptor.AnswerFrames({0x06});
    LinuxBackend backend;
    OpenLikeThePortObject(backend, acceptor.PortName());
    {
        EventWait reply(backend);
        ASSERT_TRUE(reply.Returned(kPatience));
        EXPECT_EQ(reply.Events(), kEventRxChar);
    }
    {
        // The reply sits unread: no new report until more bytes come.
        EventWait more(backend);
        EXPECT_FALSE(more.Returned(400ms));
        EXPECT_EQ(backend.Write(kBlockEnd), 5U);  // answered with one byte
        ASSERT_TRUE(more.Returned(kPatience));
        EXPECT_EQ(more.Events(), kEventRxChar);
        EXPECT_LT(more.Cpu(), kIdleCpu);
    }
    std::array<std::uint8_t, 16> buffer{};
    EXPECT_EQ(backend.Read(buffer), 6U);
    {
        EventWait cancelled(backend);
        EXPECT_FALSE(cancelled.Returned(100ms));
        backend.CancelWait();
        ASSERT_TRUE(cancelled.Returned(kPatience));
        EXPECT_EQ(cancelled.Events(), 0U);
    }
    EXPECT_EQ(backend.WaitEvents(kAllLineEvents), 0U);  // until the next open
    backend.CloseDevice();
}

TEST(LinuxBackend, ADeviceThatVanishesIsReportedOnceAndLeavesTheCloseWorking) {
    VirtualAcceptor acceptor;
    acceptor.StaySilent();
    LinuxBackend backend;
    OpenLikeThePortObject(backend, acceptor.PortName());
    acceptor.Vanish();
    {
        EventWait gone(backend);
        ASSERT_TRUE(gone.Returned(kPatience));
        EXPECT_EQ(gone.Events(), kEventError);
    }
    {
        // After that it waits for the stop alone, without spinning on the hang-up.
        EventWait after(backend);
        EXPECT_FALSE(after.Returned(400ms));

        const std::optional<EComPort> write = ComErrorOf([&] { backend.Write(kBlockEnd); });
        ASSERT_TRUE(write);
        EXPECT_EQ(write->FailedStep(), ComError::Write);
        EXPECT_STREQ(write->what(), "Ошибка записи в порт");
        EXPECT_EQ(write->OsError(), EIO);
        EXPECT_EQ(write->OsCode(), std::error_code(EIO, std::generic_category()));
        EXPECT_EQ(write->ErrorKind(), PortErrorKind::DeviceGone);
        std::array<std::uint8_t, 5> buffer{};
        ExpectComError([&] { backend.Read(buffer); }, ComError::Read, "Ошибка чтения из порта");
        EXPECT_EQ(backend.InputCount(), 0U);

        // The close steps of the port object.
        backend.SetDtr(false);
        backend.SetRts(false);
        backend.AbortPendingIo();
        backend.CancelWait();
        ASSERT_TRUE(after.Returned(kPatience));
        EXPECT_EQ(after.Events(), 0U);
        EXPECT_LT(after.Cpu(), kIdleCpu);
        backend.ClearBuffers(true, true);
        backend.CloseDevice();
    }
    // The same backend serves the next port.
    VirtualAcceptor next;
    OpenLikeThePortObject(backend, next.PortName());
    EXPECT_TRUE(next.WaitFor([](const AcceptorReport& r) { return r.portOpen; }, kPatience));
    backend.CloseDevice();
}

}  // namespace
}  // namespace lirandol::test
