// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/VirtualAcceptor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "sim/PseudoTerminalLine.h"

namespace lirandol {

namespace {

// Noise goes out in small bursts, about what the line carries at 9600 baud.
constexpr std::size_t kNoiseBurst = 10;
constexpr std::chrono::milliseconds kNoiseInterval{10};

// How long Vanish waits for the thread to have closed the master.
constexpr std::chrono::seconds kVanishWait{5};

[[noreturn]] void RaiseSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void CloseIfOpen(int& fd) noexcept {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A random byte that is never the reply code.
std::uint8_t NoiseByte(std::minstd_rand& random) {
    const auto value = static_cast<unsigned>(random() % 255U);
    return static_cast<std::uint8_t>(value >= 0x98U ? value + 1U : value);
}

}  // namespace

VirtualAcceptor::VirtualAcceptor(std::chrono::milliseconds replyDelay)
    : VirtualAcceptor(std::make_unique<PseudoTerminalLine>(), replyDelay) {}

VirtualAcceptor::VirtualAcceptor(std::unique_ptr<AcceptorLine> line,
                                 std::chrono::milliseconds replyDelay)
    : line_(std::move(line)), devicePath_(line_->Path()) {
    behaviour_.replyDelay = replyDelay;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        RaiseSystemError("eventfd");
    }
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (...) {
        CloseIfOpen(wakeFd_);
        throw;
    }
}

VirtualAcceptor::~VirtualAcceptor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    Wake();
    thread_.join();
    CloseIfOpen(wakeFd_);
}

std::string VirtualAcceptor::PortName() const {
    constexpr std::string_view kDev = "/dev/";
    return devicePath_.starts_with(kDev) ? devicePath_.substr(kDev.size()) : devicePath_;
}

void VirtualAcceptor::Wake() const noexcept {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
}

void VirtualAcceptor::SetReplyDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    behaviour_.replyDelay = delay;
}

void VirtualAcceptor::StaySilent(bool silent) {
    std::lock_guard lock(mutex_);
    behaviour_.silent = silent;
}

void VirtualAcceptor::SendInsteadOfReply(std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    behaviour_.reply = std::move(bytes);
}

void VirtualAcceptor::SplitReply(std::size_t firstPart, std::chrono::milliseconds gap) {
    std::lock_guard lock(mutex_);
    behaviour_.replyFirstPart = firstPart;
    behaviour_.replyGap = gap;
}

void VirtualAcceptor::SendNoise(bool on) {
    {
        std::lock_guard lock(mutex_);
        behaviour_.noise = on;
        if (!on) {
            noiseAt_.reset();
        } else if (report_.portOpen) {
            noiseAt_ = Clock::now();
        }
    }
    Wake();
}

void VirtualAcceptor::StopDraining(bool stop) {
    {
        std::lock_guard lock(mutex_);
        if (report_.vanished) {
            return;
        }
        // Not reading the line is not always enough to stop a write from draining (see
        // HoldPortOutput). The thread looks at the open state only with the lock held, so it
        // never takes a short open of the line's own for the port's.
        line_->HoldPortOutput(stop);
        behaviour_.draining = !stop;
    }
    Wake();
}

void VirtualAcceptor::AnswerFrames(std::vector<std::uint8_t> answer) {
    std::lock_guard lock(mutex_);
    behaviour_.answer = std::move(answer);
}

void VirtualAcceptor::BreakMemoryCell(std::uint8_t address) {
    std::lock_guard lock(mutex_);
    behaviour_.brokenCell = address;
}

void VirtualAcceptor::VanishAfterFrames(std::size_t frames) {
    std::unique_lock lock(mutex_);
    if (report_.vanished) {
        return;
    }
    // The thread may not have looked at the line since the port's last write: take in here what
    // has reached the acceptor (a read that finds nothing waits for the bytes the kernel is still
    // passing on), so that a pull-out right after a write never loses that write's frame.
    FollowOpenState(Clock::now());
    if (report_.portOpen && behaviour_.draining) {
        ReadPort();
        if (report_.vanished) {
            Wake();  // its poll still holds the master, which is let go only once the poll ends
            return;
        }
    }
    behaviour_.vanishAtFrame = report_.frames.size() + frames;
    Wake();
    if (frames == 0) {
        changed_.wait_for(lock, kVanishWait, [this] { return report_.vanished; });
    }
}

AcceptorReport VirtualAcceptor::Report() const {
    std::lock_guard lock(mutex_);
    return report_;
}

bool VirtualAcceptor::WaitFor(const std::function<bool(const AcceptorReport&)>& condition,
                              std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return condition(report_); });
}

bool VirtualAcceptor::ShouldVanish() const {
    return !report_.vanished && behaviour_.vanishAtFrame &&
           report_.frames.size() >= *behaviour_.vanishAtFrame;
}

void VirtualAcceptor::VanishNow() {
    line_->Close();
    replyAt_.reset();
    noiseAt_.reset();
    report_.vanished = true;
    changed_.notify_all();
}

void VirtualAcceptor::Run() {
    std::array<pollfd, 3> fds{};
    for (;;) {
        nfds_t count = 1;
        int timeoutMs = -1;
        fds[0] = {wakeFd_, POLLIN, 0};
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            if (ShouldVanish()) {
                VanishNow();
            }
            if (!report_.vanished) {
                const Clock::time_point now = Clock::now();
                FollowOpenState(now);
                fds[count++] = {line_->OpenChangeFd(), POLLIN, 0};
                // While the port is open the line is watched for its hang-up too, even when
                // not drained.
                if (report_.portOpen || line_->WatchDataWhileClosed()) {
                    const short events = behaviour_.draining ? POLLIN : 0;
                    fds[count++] = {line_->DataFd(), events, 0};
                }
                timeoutMs = MillisecondsToNextTimer(now);
            }
        }
        if (::poll(fds.data(), count, timeoutMs) < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Cannot watch its port any more: it leaves as a device that is pulled out.
            std::lock_guard lock(mutex_);
            VanishNow();
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t wakeUps = 0;
            [[maybe_unused]] const ssize_t ignored = ::read(wakeFd_, &wakeUps, sizeof wakeUps);
        }
        std::lock_guard lock(mutex_);
        if (!report_.vanished) {
            if (count > 1 && (fds[1].revents & POLLIN) != 0) {
                line_->TakeOpenChanges();  // they only say: look again
            }
            if (count > 2 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                ReadPort();
            }
            RunDueTimers(Clock::now());
        }
    }
}

void VirtualAcceptor::FollowOpenState(Clock::time_point now) {
    const bool held = line_->PortOpen();
    if (held == report_.portOpen) {
        return;
    }
    if (held) {
        ++report_.opens;
        report_.portOpen = true;
        replySent_ = 0;
        if (behaviour_.silent) {
            replyAt_.reset();
        } else {
            replyAt_ = now + behaviour_.replyDelay;
        }
        if (behaviour_.noise) {
            noiseAt_ = now;
        }
    } else {
        ReadPort();  // what the port sent just before it closed
        // The session ends with the close: a frame it left half-sent is forgotten here rather
        // than at the next open, as the news of an open can come after the first bytes sent
        // behind it, which a reset then would drop.
        parser_.Reset();
        ++report_.closes;
        report_.portOpen = false;
        replyAt_.reset();
        noiseAt_.reset();
    }
    changed_.notify_all();
}

void VirtualAcceptor::ReadPort() {
    std::array<std::uint8_t, 4096> buffer{};
    while (!report_.vanished) {
        const std::ptrdiff_t got = line_->Read(buffer);
        if (got == AcceptorLine::kGone) {
            VanishNow();  // the line's far end has gone
            return;
        }
        if (got == 0) {
            return;  // drained, or nobody holds the port any more
        }
        TakeIn(std::span(buffer.data(), static_cast<std::size_t>(got)));
    }
}

void VirtualAcceptor::TakeIn(std::span<const std::uint8_t> bytes) {
    report_.received.insert(report_.received.end(), bytes.begin(), bytes.end());
    const ParsedBytes parsed = parser_.Feed(bytes);
    report_.skippedBytes += parsed.skipped;
    for (const DeviceFrame& frame : parsed.frames) {
        if (ShouldVanish()) {
            break;  // it is gone before this frame reaches it
        }
        report_.frames.push_back(frame);
        if (IsBlockEnd(frame)) {
            ++report_.blockEnds;
        } else {
            ++report_.memoryWrites;
            if (frame.P1() != behaviour_.brokenCell) {
                report_.memory[frame.P1()] = frame.P3();
            }
        }
        SendToPort(behaviour_.answer);
    }
    if (ShouldVanish()) {
        VanishNow();
    }
    changed_.notify_all();
}

int VirtualAcceptor::MillisecondsToNextTimer(Clock::time_point now) const {
    std::optional<Clock::time_point> next;
    for (const auto& at : {replyAt_, noiseAt_}) {
        if (at && (!next || *at < *next)) {
            next = at;
        }
    }
    if (!next) {
        return -1;
    }
    if (*next <= now) {
        return 0;
    }
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*next - now).count());
}

void VirtualAcceptor::RunDueTimers(Clock::time_point now) {
    if (replyAt_ && *replyAt_ <= now) {
        const std::span<const std::uint8_t> reply(behaviour_.reply);
        if (replySent_ == 0) {
            ++report_.repliesSent;
        }
        const std::size_t from = std::min(replySent_, reply.size());
        const std::size_t firstPart = behaviour_.replyFirstPart;
        const std::size_t to =
            from == 0 && firstPart > 0 ? std::min(firstPart, reply.size()) : reply.size();
        SendToPort(reply.subspan(from, to - from));
        replySent_ = to;
        if (to < reply.size()) {
            replyAt_ = now + behaviour_.replyGap;
        } else {
            replyAt_.reset();
        }
        changed_.notify_all();
    }
    if (noiseAt_ && *noiseAt_ <= now) {
        std::array<std::uint8_t, kNoiseBurst> burst{};
        std::generate(burst.begin(), burst.end(), [this] { return NoiseByte(noise_); });
        SendToPort(burst);
        noiseAt_ = now + kNoiseInterval;
    }
}

void VirtualAcceptor::SendToPort(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::size_t written = line_->Write(bytes);
        if (written == 0) {
            return;  // the port's input is full: the rest is lost, as on a real line
        }
        bytes = bytes.subspan(written);
    }
}

}  // namespace lirandol
