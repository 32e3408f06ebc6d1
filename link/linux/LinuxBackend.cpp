// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/linux/LinuxBackend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "common/QuickExit.h"
#include "common/ScopeExit.h"
#include "link/EComPort.h"
#include "link/LineDrain.h"
#include "link/Sleep.h"
#include "link/linux/DeviceGroup.h"
#include "link/linux/DevicePath.h"
#include "link/linux/LineTermios.h"
#include "link/linux/OwnTerminal.h"
#include "link/linux/PortHolders.h"

namespace lirandol {

namespace {

// While received bytes sit unread, the event thread also looks again at this interval. The
// edge-triggered watch already wakes it for every new arrival (the tty line discipline wakes its
// readers each time bytes come in); the look-again only bounds the delay should a line discipline
// ever not do so. It is no busy loop: nothing runs between two looks.
constexpr int kUnreadRecheckMs = 100;

bool MeansDeviceGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}
bool MeansNoModemLines(int error) {
    return error == ENOTTY || error == EINVAL;
}

// A refused open names the group the device belongs to, which differs between distributions.
[[noreturn]] void RaiseOpenError(int error, const std::string& path) {
    const ComError kind = OpenErrorKind(error);
    if (kind == ComError::PermissionDenied) {
        throw EComPort(kind, error, PermissionDeniedMessage(DeviceGroupName(path)));
    }
    throw EComPort(kind, error);
}

// Closes a freshly opened descriptor unless it is released into the backend.
class DescriptorGuard {
  public:
    explicit DescriptorGuard(int fd) : fd_(fd) {}
    ~DescriptorGuard() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    DescriptorGuard(const DescriptorGuard&) = delete;
    DescriptorGuard& operator=(const DescriptorGuard&) = delete;
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

[[noreturn]] void RaiseSetCommState(int error) {
    throw EComPort(ComError::SetCommState, error);
}

}  // namespace

std::unique_ptr<SerialBackend> CreatePlatformBackend() {
    return std::make_unique<LinuxBackend>();
}

LinuxBackend::LinuxBackend(Seams seams) : seams_(std::move(seams)) {}

LinuxBackend::~LinuxBackend() {
    CloseDevice();
}

void LinuxBackend::JoinBusyCheckRound(std::shared_ptr<BusyCheckRound> round) {
    round_ = std::move(round);
}

bool LinuxBackend::AnotherProcessHolds(const BusyCheckRound::HeldDevice& device) const {
    if (!round_) {
        return AnotherProcessHasOpen(device);
    }
    const BusyCheckRound::Devices& held =
        round_->HeldDevices([] { return DevicesOtherProcessesHold(); });
    return std::binary_search(held.begin(), held.end(), device);
}

void LinuxBackend::OpenDevice(std::string_view portName) {
    CloseDevice();
    watch_.emplace();  // before the device: nothing of it to undo when this fails
    bool watching = false;
    const ScopeExit dropWatch([this, &watching] {
        if (!watching) {
            watch_.reset();  // a port that did not open holds no descriptor
        }
    });
    const std::optional<std::string> named = DevicePathForPort(portName);
    const std::optional<std::string> path = named ? ResolveInsideDev(*named) : std::nullopt;
    if (!path) {
        throw EComPort(ComError::NotFound);
    }
    const struct stat status = TerminalDeviceStatus(*path);
    const dev_t device = status.st_rdev;
    if (IsOwnTerminal(device)) {
        throw EComPort(ComError::OwnTerminal);
    }
    // Other programs that use the port without flock or TIOCEXCL, told before opening it, so
    // that nothing of ours (not even the DTR an open raises) reaches their line.
    if (LiveUucpLockExists(UucpLockDirectories(), UucpLockNames(*named)) ||
        AnotherProcessHolds(HeldDeviceOf(status))) {
        throw EComPort(ComError::Busy, EBUSY);
    }
    // A driver may hold the open up while it talks to its device (on a thread of its own when
    // the open is bounded: it holds nothing of this object).
    const SystemOpen opened = OpenWithin(
        *path, openWait_,
        [file = *path]() -> SystemOpen {
            int descriptor = -1;
            do {
                descriptor = ::open(file.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            } while (descriptor < 0 && errno == EINTR);
            return descriptor < 0 ? SystemOpen{-1, errno} : SystemOpen{descriptor, 0};
        },
        [](std::intptr_t descriptor) { ::close(static_cast<int>(descriptor)); });
    if (opened.error != 0) {
        RaiseOpenError(opened.error, *path);
    }
    DescriptorGuard fd(static_cast<int>(opened.device));
    if (::isatty(fd.Get()) == 0) {
        throw EComPort(ComError::NotFound, ENOTTY);
    }
    // flock keeps out every other program that locks the same way; TIOCEXCL keeps out the ones
    // that do not (except root). No lock file of our own: a stale one would block the port for
    // good; the lock files of others are honoured above.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        throw EComPort(error == EWOULDBLOCK ? ComError::Busy : ComError::SetupComm, error);
    }
    if (::ioctl(fd.Get(), TIOCEXCL) != 0) {
        throw EComPort(ComError::SetupComm, errno);
    }
    // Put back at close, so that the next program finds the port as it was.
    if (::tcgetattr(fd.Get(), &originalSettings_) != 0) {
        throw EComPort(ComError::SetupComm, errno);
    }
    hasTransmitter_ = !IsPseudoTerminalSlave(device);
    watch_->Watch(fd.Get());
    watch_->ForgetWake();
    cancelled_.store(false);
    gone_ = false;
    {
        std::lock_guard lock(inputMutex_);
        reportedInput_ = 0;
    }
    timeouts_ = ToSystemTimeouts(TComTimeouts{});
    fd_ = fd.Release();
    watching = true;
    timerSlack_.emplace();
    // A process that ends at once (a second signal) does not close the port: the terminal would
    // keep the flag and the settings where a pseudo-terminal's far end keeps it alive.
    releaseAtQuickExit_ = std::make_unique<AtQuickExit>([fd = fd_, settings = originalSettings_] {
        ::ioctl(fd, TIOCNXCL);
        ::tcsetattr(fd, TCSANOW, &settings);
    });
}

void LinuxBackend::SetBufferSizes(int inSize, int outSize) {
    if (inSize <= 0 || outSize <= 0) {
        throw EComPort(ComError::SetupComm, EINVAL);
    }
}

void LinuxBackend::ApplyLineSettings(const LineSettings& settings) {
    termios current{};
    if (::tcgetattr(fd_, &current) != 0) {
        RaiseSetCommState(errno);
    }
    const std::optional<termios> built = BuildLineTermios(current, settings);
    if (!built) {
        RaiseSetCommState(EINVAL);
    }
    const termios& wanted = *built;
    if (::tcsetattr(fd_, TCSANOW, &wanted) != 0) {
        RaiseSetCommState(errno);
    }
    // tcsetattr succeeds when any part of the request was applied: look at what the driver kept.
    termios applied{};
    if (::tcgetattr(fd_, &applied) != 0) {
        RaiseSetCommState(errno);
    }
    if ((applied.c_cflag & (CSIZE | PARENB)) != (wanted.c_cflag & (CSIZE | PARENB)) ||
        cfgetospeed(&applied) != cfgetospeed(&wanted)) {
        RaiseSetCommState(EINVAL);
    }
    lineSettings_ = settings;

    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd_, TIOCMBIS, &lines) != 0 && !MeansNoModemLines(errno)) {
        RaiseSetCommState(errno);
    }
}

void LinuxBackend::ApplyTimeouts(const SystemTimeouts& timeouts) {
    const bool readReturnsAtOnce = timeouts.readInterval == UINT32_MAX &&
                                   timeouts.readTotalMultiplier == 0 &&
                                   timeouts.readTotalConstant == 0;
    if (!readReturnsAtOnce) {
        throw EComPort(ComError::SetCommTimeouts, EINVAL);
    }
    timeouts_ = timeouts;
}

void LinuxBackend::ChangeModemLine(int line, bool on) {
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) == 0) {
        return;
    }
    const int error = errno;
    if (MeansNoModemLines(error) || (!on && MeansDeviceGone(error))) {
        return;
    }
    throw EComPort(ComError::EscapeCommFunction, error);
}

void LinuxBackend::SetDtr(bool on) {
    ChangeModemLine(TIOCM_DTR, on);
}

void LinuxBackend::SetRts(bool on) {
    ChangeModemLine(TIOCM_RTS, on);
}

void LinuxBackend::ClearBuffers(bool input, bool output) {
    // A pseudo-terminal's output is not waiting for a transmitter: it already sits with the
    // reader on the far end, where discarding it would throw away bytes a write reported as sent
    // (all of a run's, when that reader has fallen behind).
    output = output && hasTransmitter_;
    if (!input && !output) {
        return;
    }
    const int queues = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    std::lock_guard lock(inputMutex_);
    // A device that has gone holds nothing any more: there is nothing left to discard.
    if (::tcflush(fd_, queues) != 0 && !MeansDeviceGone(errno)) {
        throw EComPort(ComError::PurgeComm, errno);
    }
    if (input) {
        reportedInput_ = 0;
    }
}

int LinuxBackend::DrainOutput() noexcept {
    if (fd_ < 0 || !hasTransmitter_) {
        return 0;
    }
    try {
        std::optional<Clock::time_point> deadline;
        for (;;) {
            const std::size_t queued = OutputQueued();
            if (queued == 0) {
                return 0;
            }
            const Clock::time_point now = Clock::now();
            if (!deadline) {
                deadline = WriteDeadline(now, queued);
                if (!deadline) {
                    deadline = Clock::time_point::max();  // no write timeout: no bound either
                }
            }
            if (now >= *deadline) {
                return ETIME;
            }
            std::this_thread::sleep_until(
                std::min(*deadline, now + DrainTick(lineSettings_, queued)));
        }
    } catch (const EComPort& e) {
        // A device that has gone took its queue with it; anything else is the reason it did not
        // drain.
        return MeansDeviceGone(e.OsError()) ? 0 : e.OsError();
    }
}

void LinuxBackend::AbortPendingIo() {}

std::optional<std::chrono::steady_clock::time_point> LinuxBackend::LastWriteOnTheLine() const {
    return lastOnTheLine_;
}

std::optional<LinuxBackend::Clock::time_point> LinuxBackend::WriteDeadline(
    Clock::time_point start, std::size_t count) const {
    if (const auto total = WriteTotalTimeout(timeouts_, count)) {
        return start + *total;
    }
    return std::nullopt;
}

bool LinuxBackend::WaitWritable(std::optional<Clock::time_point> deadline) {
    for (;;) {
        int timeoutMs = -1;
        if (deadline) {
            const auto left = *deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                return false;
            }
            // Rounded up, so that the wait never wakes just short of the deadline and spins.
            timeoutMs =
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        }
        pollfd port{fd_, POLLOUT, 0};
        const int ready = ::poll(&port, 1, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EComPort(ComError::Write, errno);
        }
        if (ready == 0) {
            continue;  // the deadline check above decides
        }
        if ((port.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            throw EComPort(ComError::Write, EIO);
        }
        return true;
    }
}

std::size_t LinuxBackend::OutputQueued() {
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) {
        if (MeansNoModemLines(errno)) {
            return 0;  // a driver that cannot tell: its queue counts as empty
        }
        throw EComPort(ComError::Write, errno);
    }
    return queued > 0 ? static_cast<std::size_t>(queued) : 0;
}

std::size_t LinuxBackend::GiveUpWrite(std::size_t accepted) noexcept {
    std::size_t queued = 0;
    try {
        queued = OutputQueued();
    } catch (const EComPort&) {
        queued = accepted;  // cannot tell what left: claim none of it
    }
    ::tcflush(fd_, TCOFLUSH);
    return accepted - std::min(queued, accepted);
}

std::size_t LinuxBackend::Write(std::span<const std::uint8_t> bytes) {
    lastOnTheLine_.reset();
    if (bytes.empty()) {
        return 0;
    }
    const Clock::time_point start = Clock::now();
    const std::optional<Clock::time_point> deadline = WriteDeadline(start, bytes.size());

    std::size_t accepted = 0;
    while (accepted < bytes.size()) {
        if (seams_.beforeWriteCall) {
            seams_.beforeWriteCall();
        }
        const ssize_t written = ::write(fd_, bytes.data() + accepted, bytes.size() - accepted);
        if (written > 0) {
            accepted += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            throw EComPort(ComError::Write, errno);
        }
        if (!WaitWritable(deadline)) {
            return GiveUpWrite(accepted);
        }
    }

    // The bytes are on the line one line time after the kernel's queue was seen empty (see
    // LineDrainWatch). The first look comes only after the system took the last of them, so a
    // thread preempted before its write call cannot end the wait early, nor the pause after the
    // frame with it.
    LineDrainWatch drain(lineSettings_, bytes.size());
    for (;;) {
        std::size_t queued = 0;
        try {
            queued = OutputQueued();
        } catch (const EComPort& e) {
            // The device went (hung up) after the system had taken the whole frame: the frame is
            // written as far as anyone can tell (a peer that takes bytes at once already has
            // it), and the next read or write reports the device gone.
            if (e.OsError() == EIO) {
                return accepted;
            }
            throw;
        }
        const Clock::time_point now = Clock::now();
        drain.Look(queued, now);
        if (drain.Done(now)) {
            lastOnTheLine_ = drain.OnTheLine();
            return accepted;
        }
        if (deadline && now >= *deadline) {
            return GiveUpWrite(accepted);
        }
        SleepUntilDeadline(drain.NextLook(now, deadline));
    }
}

std::size_t LinuxBackend::Read(std::span<std::uint8_t> into) {
    if (into.empty()) {
        return 0;
    }
    std::lock_guard lock(inputMutex_);
    for (;;) {
        const ssize_t got = ::read(fd_, into.data(), into.size());
        if (got > 0) {
            const auto count = static_cast<std::size_t>(got);
            // The oldest bytes go first, and those are the ones already reported.
            reportedInput_ -= std::min(reportedInput_, count);
            return count;
        }
        if (got == 0) {
            throw EComPort(ComError::Read, EIO);  // hung up: the device has gone
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        throw EComPort(ComError::Read, errno);
    }
}

std::size_t LinuxBackend::InputCount() {
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) {
        if (MeansDeviceGone(errno)) {
            return 0;  // nothing can be read from it; the next Read says why
        }
        throw EComPort(ComError::Read, errno);
    }
    return waiting > 0 ? static_cast<std::size_t>(waiting) : 0;
}

void LinuxBackend::CheckPresent() {
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0 && MeansDeviceGone(errno)) {
        throw EComPort(ComError::Read, errno);
    }
}

LinuxBackend::InputCheck LinuxBackend::CheckInput() {
    std::lock_guard lock(inputMutex_);
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) {
        if (MeansDeviceGone(errno)) {
            return {.gone = true};
        }
        throw EComPort(ComError::Read, errno);
    }
    const std::size_t count = waiting > 0 ? static_cast<std::size_t>(waiting) : 0;
    InputCheck check;
    check.unread = count > 0;
    if (count > reportedInput_) {
        check.arrived = true;
        reportedInput_ = count;
    } else {
        reportedInput_ = count;  // some were read meanwhile
    }
    return check;
}

void LinuxBackend::MarkGone() noexcept {
    gone_ = true;
    watch_->Unwatch(fd_);
}

LineEvents LinuxBackend::WaitEvents(LineEvents mask) {
    bool hungUp = false;
    for (;;) {
        if (cancelled_.load()) {
            return 0;
        }
        int timeoutMs = -1;
        if (!gone_) {
            const InputCheck check = hungUp ? InputCheck{.gone = true} : CheckInput();
            if (check.gone) {
                MarkGone();
                if ((mask & kEventError) != 0) {
                    return kEventError;
                }
                continue;
            }
            if (check.arrived && (mask & kEventRxChar) != 0) {
                return kEventRxChar;
            }
            if (check.unread) {
                timeoutMs = kUnreadRecheckMs;
            }
        }
        if (watch_->Sleep(timeoutMs)) {
            hungUp = true;
        }
    }
}

void LinuxBackend::CancelWait() {
    cancelled_.store(true);
    if (watch_) {
        watch_->Wake();
    }
}

void LinuxBackend::CloseDevice() noexcept {
    if (fd_ < 0) {
        return;
    }
    releaseAtQuickExit_.reset();  // waits for a quick exit under way, which then ends the process
    watch_->Unwatch(fd_);
    // A device that has gone refuses this; it has no settings left to keep anyway.
    ::tcsetattr(fd_, TCSANOW, &originalSettings_);
    // The exclusive flag belongs to the terminal, not to this descriptor: where another descriptor
    // keeps the terminal alive (a pseudo-terminal's far end), it would outlive this close.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also releases the flock
    fd_ = -1;
    watch_.reset();
    timerSlack_.reset();
}

}  // namespace lirandol
