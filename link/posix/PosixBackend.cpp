#include "link/posix/PosixBackend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "link/EComPort.h"
#include "link/posix/DevicePath.h"

namespace lirandol {

namespace {

// While received bytes sit unread, the event thread also looks again at this interval. The
// edge-triggered watch already wakes it for every new arrival (the tty line discipline wakes its
// readers each time bytes come in); the look-again only bounds the delay should a line discipline
// ever not do so. It is no busy loop: nothing runs between two looks.
constexpr int kUnreadRecheckMs = 100;

// Sleep between two looks at the output queue while a write drains: the line time of what is
// queued, within these bounds.
constexpr auto kMinDrainTick = std::chrono::milliseconds(1);
constexpr auto kMaxDrainTick = std::chrono::milliseconds(20);

// Framing bits of c_cflag this backend sets or clears.
constexpr tcflag_t kFramingFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
// Input processing that would change or drop bytes, or add flow control.
constexpr tcflag_t kInputProcessing = IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR | PARMRK;

bool MeansDeviceGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}
bool MeansNoModemLines(int error) {
    return error == ENOTTY || error == EINVAL;
}

ComError OpenErrorKind(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV:
            return ComError::NotFound;
        case EBUSY:
        case EWOULDBLOCK:
            return ComError::Busy;
        case EACCES:
        case EPERM:
            return ComError::PermissionDenied;
        default:
            return ComError::SetupComm;
    }
}

// Whether a character device may be a terminal, told without opening it: opening some other
// device does something by itself (a watchdog starts counting down), so such a device is not even
// opened. The kernel names each device's class in sysfs; pseudo-terminal slaves have no entry
// there and are told by their major numbers. Where sysfs cannot be asked, the open goes ahead and
// isatty decides.
bool MayBeTerminal(dev_t device) {
    constexpr unsigned kFirstPtySlaveMajor = 136;  // Unix98 pseudo-terminal slaves: 136 to 143
    constexpr unsigned kLastPtySlaveMajor = 143;
    const unsigned deviceMajor = major(device);
    if (deviceMajor >= kFirstPtySlaveMajor && deviceMajor <= kLastPtySlaveMajor) {
        return true;
    }
    if (::access("/sys/dev/char", F_OK) != 0) {
        return true;
    }
    const std::string entry = "/sys/dev/char/" + std::to_string(deviceMajor) + ":" +
                              std::to_string(minor(device)) + "/subsystem";
    char target[4096];
    const ssize_t length = ::readlink(entry.c_str(), target, sizeof target);
    return length > 0 &&
           std::string_view(target, static_cast<std::size_t>(length)).ends_with("/tty");
}

[[noreturn]] void RaiseOpenError(int error) {
    throw EComPort(OpenErrorKind(error), error);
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

struct SpeedEntry {
    int baudRate;
    speed_t constant;
};
// 14400 and other rates termios has no constant for are not offered.
constexpr SpeedEntry kSpeeds[] = {
    {110, B110},     {300, B300},     {600, B600},       {1200, B1200},
    {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200},
};

std::optional<speed_t> SpeedConstant(int baudRate) {
    for (const SpeedEntry& entry : kSpeeds) {
        if (entry.baudRate == baudRate) {
            return entry.constant;
        }
    }
    return std::nullopt;
}

std::optional<tcflag_t> CharSizeFlag(int dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        case 8:
            return CS8;
        default:
            return std::nullopt;
    }
}

[[noreturn]] void RaiseSetCommState(int error) {
    throw EComPort(ComError::SetCommState, error);
}

// The termios of raw, binary I/O with the given framing.
termios RawTermios(termios tio, const LineSettings& settings, speed_t speed, tcflag_t charSize) {
    cfmakeraw(&tio);
    tio.c_iflag &= ~kInputProcessing;
    tio.c_cflag &= ~kFramingFlags;
    // CLOCAL: no modem control lines decide whether the port works; HUPCL: DTR and RTS drop when
    // the port is finally closed, also if this process ends without closing it.
    tio.c_cflag |= CLOCAL | CREAD | HUPCL | charSize;
    switch (settings.parity) {
        case TParity::paNone:
            break;
        case TParity::paOdd:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case TParity::paEven:
            tio.c_cflag |= PARENB;
            break;
        case TParity::paMark:
            tio.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case TParity::paSpace:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
    }
    if (settings.parity != TParity::paNone) {
        tio.c_iflag |= INPCK;
    }
    if (settings.stopBits != TStopBits::sb1) {
        // Two stop bits; with five data bits a UART sends one and a half for the same flag.
        tio.c_cflag |= CSTOPB;
    }
    // One byte satisfies a read, and with O_NONBLOCK an empty queue answers EAGAIN: a read that
    // returns 0 therefore always means the device has hung up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return tio;
}

}  // namespace

std::unique_ptr<SerialBackend> CreatePlatformBackend() {
    return std::make_unique<PosixBackend>();
}

PosixBackend::PosixBackend() {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        throw EComPort(ComError::SetupComm, errno);
    }
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0) {
        const int error = errno;
        ::close(wakeFd_);
        throw EComPort(ComError::SetupComm, error);
    }
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = wakeFd_;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &wake) != 0) {
        const int error = errno;
        ::close(epollFd_);
        ::close(wakeFd_);
        throw EComPort(ComError::SetupComm, error);
    }
}

PosixBackend::~PosixBackend() {
    CloseDevice();
    ::close(epollFd_);
    ::close(wakeFd_);
}

void PosixBackend::OpenDevice(std::string_view portName) {
    CloseDevice();
    const std::optional<std::string> path = DevicePathForPort(portName);
    if (!path) {
        throw EComPort(ComError::NotFound);
    }
    // Only character devices are opened: a regular file, a directory or a disk under /dev is not
    // a port, and is not even opened.
    struct stat status {};
    if (::stat(path->c_str(), &status) != 0) {
        RaiseOpenError(errno);
    }
    if (!S_ISCHR(status.st_mode) || !MayBeTerminal(status.st_rdev)) {
        throw EComPort(ComError::NotFound, ENOTTY);
    }
    int opened = -1;
    do {
        opened = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        RaiseOpenError(errno);
    }
    DescriptorGuard fd(opened);
    if (::isatty(fd.Get()) == 0) {
        throw EComPort(ComError::NotFound, ENOTTY);
    }
    // flock keeps out every other program that locks the same way; TIOCEXCL keeps out the ones
    // that do not (except root). No lock files: a stale one would block the port for good.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        throw EComPort(error == EWOULDBLOCK ? ComError::Busy : ComError::SetupComm, error);
    }
    if (::ioctl(fd.Get(), TIOCEXCL) != 0) {
        throw EComPort(ComError::SetupComm, errno);
    }
    epoll_event watch{};
    watch.events = EPOLLIN | EPOLLET;
    watch.data.fd = fd.Get();
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd.Get(), &watch) != 0) {
        throw EComPort(ComError::SetupComm, errno);
    }
    DrainWakeFd();
    cancelled_.store(false);
    gone_ = false;
    {
        std::lock_guard lock(inputMutex_);
        reportedInput_ = 0;
    }
    timeouts_ = ToSystemTimeouts(TComTimeouts{});
    fd_ = fd.Release();
    timerSlack_.emplace();
}

void PosixBackend::SetBufferSizes(int inSize, int outSize) {
    if (inSize <= 0 || outSize <= 0) {
        throw EComPort(ComError::SetupComm, EINVAL);
    }
}

void PosixBackend::ApplyLineSettings(const LineSettings& settings) {
    const std::optional<speed_t> speed = SpeedConstant(settings.baudRate);
    const std::optional<tcflag_t> charSize = CharSizeFlag(settings.dataBits);
    const bool stopBitsFit = settings.stopBits != TStopBits::sb1_5 || settings.dataBits == 5;
    if (!speed || !charSize || !stopBitsFit) {
        RaiseSetCommState(EINVAL);
    }
    termios current{};
    if (::tcgetattr(fd_, &current) != 0) {
        RaiseSetCommState(errno);
    }
    const termios wanted = RawTermios(current, settings, *speed, *charSize);
    if (::tcsetattr(fd_, TCSANOW, &wanted) != 0) {
        RaiseSetCommState(errno);
    }
    // tcsetattr succeeds when any part of the request was applied: look at what the driver kept.
    termios applied{};
    if (::tcgetattr(fd_, &applied) != 0) {
        RaiseSetCommState(errno);
    }
    if ((applied.c_cflag & (CSIZE | PARENB)) != (wanted.c_cflag & (CSIZE | PARENB)) ||
        cfgetospeed(&applied) != *speed) {
        RaiseSetCommState(EINVAL);
    }
    baudRate_ = settings.baudRate;
    bitsPerChar_ = 1 + settings.dataBits + (settings.parity == TParity::paNone ? 0 : 1) +
                   (settings.stopBits == TStopBits::sb1 ? 1 : 2);

    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd_, TIOCMBIS, &lines) != 0 && !MeansNoModemLines(errno)) {
        RaiseSetCommState(errno);
    }
}

void PosixBackend::ApplyTimeouts(const SystemTimeouts& timeouts) {
    const bool readReturnsAtOnce = timeouts.readInterval == UINT32_MAX &&
                                   timeouts.readTotalMultiplier == 0 &&
                                   timeouts.readTotalConstant == 0;
    if (!readReturnsAtOnce) {
        throw EComPort(ComError::SetCommTimeouts, EINVAL);
    }
    timeouts_ = timeouts;
}

void PosixBackend::ChangeModemLine(int line, bool on) {
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) == 0) {
        return;
    }
    const int error = errno;
    if (MeansNoModemLines(error) || (!on && MeansDeviceGone(error))) {
        return;
    }
    throw EComPort(ComError::EscapeCommFunction, error);
}

void PosixBackend::SetDtr(bool on) {
    ChangeModemLine(TIOCM_DTR, on);
}

void PosixBackend::SetRts(bool on) {
    ChangeModemLine(TIOCM_RTS, on);
}

void PosixBackend::ClearBuffers(bool input, bool output) {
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

void PosixBackend::AbortPendingIo() {}

std::optional<PosixBackend::Clock::time_point> PosixBackend::WriteDeadline(
    Clock::time_point start, std::size_t count) const {
    const std::uint32_t multiplier = timeouts_.writeTotalMultiplier;
    const std::uint32_t constant = timeouts_.writeTotalConstant;
    // Both zero means no total timeout, as on Windows; the largest value means none either.
    if ((multiplier == 0 && constant == 0) || multiplier == UINT32_MAX || constant == UINT32_MAX) {
        return std::nullopt;
    }
    const std::uint64_t total = std::uint64_t{multiplier} * count + constant;
    return start + std::chrono::milliseconds(total);
}

PosixBackend::Clock::duration PosixBackend::LineTime(std::size_t bytes) const {
    const auto bits = static_cast<std::int64_t>(bytes) * bitsPerChar_;
    return std::chrono::microseconds(bits * 1'000'000 / baudRate_);
}

bool PosixBackend::WaitWritable(std::optional<Clock::time_point> deadline) {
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

std::size_t PosixBackend::OutputQueued() {
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) {
        if (MeansNoModemLines(errno)) {
            return 0;  // a driver that cannot tell: its queue counts as empty
        }
        throw EComPort(ComError::Write, errno);
    }
    return queued > 0 ? static_cast<std::size_t>(queued) : 0;
}

std::size_t PosixBackend::GiveUpWrite(std::size_t accepted) noexcept {
    std::size_t queued = 0;
    try {
        queued = OutputQueued();
    } catch (const EComPort&) {
        queued = accepted;  // cannot tell what left: claim none of it
    }
    ::tcflush(fd_, TCOFLUSH);
    return accepted - std::min(queued, accepted);
}

std::size_t PosixBackend::Write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return 0;
    }
    const Clock::time_point start = Clock::now();
    const std::optional<Clock::time_point> deadline = WriteDeadline(start, bytes.size());

    std::size_t accepted = 0;
    while (accepted < bytes.size()) {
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

    // The bytes are on the line once the kernel's queue is empty and they have had their own line
    // time: the queue does not count what still sits in the UART's FIFO.
    const Clock::time_point onTheLine = start + LineTime(bytes.size());
    for (;;) {
        const std::size_t queued = OutputQueued();
        const Clock::time_point now = Clock::now();
        if (queued == 0 && now >= onTheLine) {
            return accepted;
        }
        if (deadline && now >= *deadline) {
            return GiveUpWrite(accepted);
        }
        Clock::time_point next =
            queued == 0
                ? onTheLine
                : now + std::clamp<Clock::duration>(LineTime(queued), kMinDrainTick, kMaxDrainTick);
        if (deadline) {
            next = std::min(next, *deadline);
        }
        std::this_thread::sleep_until(next);
    }
}

std::size_t PosixBackend::Read(std::span<std::uint8_t> into) {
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

std::size_t PosixBackend::InputCount() {
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) {
        if (MeansDeviceGone(errno)) {
            return 0;  // nothing can be read from it; the next Read says why
        }
        throw EComPort(ComError::Read, errno);
    }
    return waiting > 0 ? static_cast<std::size_t>(waiting) : 0;
}

PosixBackend::InputCheck PosixBackend::CheckInput() {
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

void PosixBackend::MarkGone() noexcept {
    gone_ = true;
    // Stop watching the port: a hung-up descriptor would report itself ready for ever.
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd_, nullptr);
}

void PosixBackend::DrainWakeFd() noexcept {
    std::uint64_t count = 0;
    while (::read(wakeFd_, &count, sizeof count) > 0) {
    }
}

LineEvents PosixBackend::WaitEvents(LineEvents mask) {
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
        epoll_event events[2];
        const int ready = ::epoll_wait(epollFd_, events, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EComPort(ComError::Read, errno);
        }
        for (int i = 0; i < ready; ++i) {
            const epoll_event& event = events[i];
            if (event.data.fd == wakeFd_) {
                DrainWakeFd();
            } else if ((event.events & (EPOLLHUP | EPOLLERR)) != 0) {
                hungUp = true;
            }
        }
    }
}

void PosixBackend::CancelWait() {
    cancelled_.store(true);
    const std::uint64_t one = 1;
    // Cannot fail short of the counter overflowing, which a wake-up does not need anyway.
    [[maybe_unused]] const ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
}

void PosixBackend::CloseDevice() noexcept {
    if (fd_ < 0) {
        return;
    }
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd_, nullptr);
    // The exclusive flag belongs to the terminal, not to this descriptor: where another descriptor
    // keeps the terminal alive (a pseudo-terminal's far end), it would outlive this close.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also releases the flock
    fd_ = -1;
    timerSlack_.reset();
}

}  // namespace lirandol
