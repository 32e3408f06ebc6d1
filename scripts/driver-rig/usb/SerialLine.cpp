// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialLine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace rigusb {

namespace {

// Gives two lowercase hex digits for the "byte" log lines. For example, 0x0a gives "0a".
std::string Hex2(std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

}  // namespace

namespace {

// Makes a non-blocking listening unix socket on path, after unlinking any file already there. A
// path too long for sun_path with its NUL throws.
int ListenOn(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof(address.sun_path)) {
        throw std::runtime_error("no socket for " + path);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 4) != 0) {
        throw std::runtime_error("cannot listen on " + path + ": " + std::strerror(errno));
    }
    return fd;
}

}  // namespace

// No sockets exist until Listen.
SerialLine::SerialLine(std::string name, EventLog& log) : name_(std::move(name)), log_(log) {}

SerialLine::~SerialLine() {
    for (const int fd : {peerFd_, listenFd_, linesPeerFd_, linesListenFd_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// Path carries the data bytes to and from the acceptor. LinesPath tells a follower the DTR state.
void SerialLine::Listen(const std::string& path, const std::string& linesPath) {
    listenFd_ = ListenOn(path);
    linesListenFd_ = ListenOn(linesPath);
}

// Only read interest is polled. Writes here are single sends whose results are ignored.
void SerialLine::AddPollFds(std::vector<pollfd>& fds) const {
    fds.push_back({listenFd_, POLLIN, 0});
    fds.push_back({linesListenFd_, POLLIN, 0});
    if (peerFd_ >= 0) {
        fds.push_back({peerFd_, POLLIN, 0});
    }
    if (linesPeerFd_ >= 0) {
        fds.push_back({linesPeerFd_, POLLIN, 0});
    }
}

void SerialLine::HandlePoll(const std::vector<pollfd>& fds) {
    for (const pollfd& entry : fds) {
        if (entry.revents == 0) {
            continue;
        }
        if (entry.fd == listenFd_) {
            AcceptPeer();
        } else if (entry.fd == linesListenFd_) {
            AcceptLinesPeer();
        } else if (entry.fd == peerFd_) {
            ReadPeer(Now());
        } else if (entry.fd == linesPeerFd_) {
            // A stale poll entry can name a descriptor number just reused for this peer:
            // only an end of file or a real error means the follower is gone.
            char ignored[16];
            // The follower's bytes are drained and discarded. Only its going away matters.
            const ssize_t got = ::read(linesPeerFd_, ignored, sizeof(ignored));
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                ::close(linesPeerFd_);  // the follower is gone
                linesPeerFd_ = -1;
            }
        }
    }
}

void SerialLine::AcceptPeer() {
    const int peer = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) {
        return;
    }
    // A fresh acceptor on the wire: the one before it is gone.
    if (peerFd_ >= 0) {
        ::close(peerFd_);
    }
    peerFd_ = peer;
    // Bytes still due from the previous acceptor are dropped, so the new one sees none of them.
    received_.clear();
}

void SerialLine::AcceptLinesPeer() {
    const int peer = ::accept4(linesListenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) {
        return;
    }
    if (linesPeerFd_ >= 0) {
        ::close(linesPeerFd_);
    }
    linesPeerFd_ = peer;
    // A new follower learns the current DTR state at once, not only at its next change.
    SendDtr();
}

void SerialLine::SendDtr() {
    if (linesPeerFd_ >= 0) {
        const char state = dtr_ ? '1' : '0';
        // Sends one byte, '1' or '0', per state. MSG_NOSIGNAL keeps a vanished follower from
        // raising SIGPIPE.
        [[maybe_unused]] const ssize_t sent = ::send(linesPeerFd_, &state, 1, MSG_NOSIGNAL);
    }
}

void SerialLine::ReadPeer(std::int64_t now) {
    std::uint8_t buffer[256];
    const ssize_t got = ::read(peerFd_, buffer, sizeof(buffer));
    // On EAGAIN or EINTR, got is negative and the loop below runs zero times.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        ::close(peerFd_);
        peerFd_ = -1;
        return;
    }
    // What the acceptor sends arrives at the chip one character time after another.
    for (ssize_t i = 0; i < got; ++i) {
        // Each byte lands one character time after the later of now and the previous byte's
        // arrival. At 9600 8N1, three bytes read at time 0 land at about 1.04, 2.08 and 3.13 ms.
        receiveFree_ = std::max(receiveFree_, now) + CharacterTime();
        received_.push_back({buffer[i], receiveFree_});
    }
}

std::int64_t SerialLine::CharacterTime() const {
    // A start bit plus data, parity and stop bits. At 8N1 and 115200 baud that is 10 bits, or
    // 86805 ns. A zero baud is treated as 1.
    const double parityBits = settings_.parity == 'N' ? 0 : 1;
    const double bits = 1 + settings_.dataBits + parityBits + settings_.stopBits;
    return static_cast<std::int64_t>(bits * 1e9 / std::max(settings_.baud, 1.0));
}

void SerialLine::Push(const std::uint8_t* bytes, std::size_t count, std::int64_t now) {
    // The second Advance starts the first new byte at now if the line was idle. Otherwise it
    // leaves it behind the byte on the wire.
    Advance(now);  // what the wire finished before these bytes came
    fifo_.insert(fifo_.end(), bytes, bytes + count);
    Advance(now);
}

void SerialLine::Advance(std::int64_t now) {
    // Whether the wire went idle before `now`: then the next byte starts now, else straight
    // after the byte before it, as the FIFO kept the shift register fed.
    bool fed = shifting_;
    while (true) {
        if (shifting_) {
            if (now < shiftEnds_) {
                return;
            }
            shifting_ = false;
            if (peerFd_ >= 0) {
                [[maybe_unused]] const ssize_t sent = ::send(peerFd_, &shiftByte_, 1, MSG_NOSIGNAL);
            }
            // Stamped with the time the byte finished, not with now, so the log shows wire timing
            // even when Advance runs late.
            log_.Write(shiftEnds_, name_, "byte " + Hex2(shiftByte_));
        }
        if (fifo_.empty()) {
            return;
        }
        const std::int64_t starts = fed ? lineFree_ : std::max(lineFree_, now);
        shiftByte_ = fifo_.front();
        fifo_.pop_front();
        shifting_ = true;
        fed = true;
        shiftEnds_ = starts + CharacterTime();
        lineFree_ = shiftEnds_;
    }
}

std::int64_t SerialLine::NextDeadline() const {
    // Only the byte on the wire gives a deadline. FIFO bytes behind it get theirs as each one
    // starts.
    return shifting_ ? shiftEnds_ : -1;
}

void SerialLine::PurgeTransmit() {
    // Only the FIFO is emptied. A byte already in the shift register still goes out. An empty
    // purge is not logged.
    if (!fifo_.empty()) {
        log_.Write(Now(), name_, "purged " + std::to_string(fifo_.size()));
    }
    fifo_.clear();
}

std::vector<std::uint8_t> SerialLine::TakeReceived(std::size_t max, std::int64_t now) {
    std::vector<std::uint8_t> bytes;
    // Returns bytes in arrival order, stopping at max or at the first byte not yet due.
    while (!received_.empty() && bytes.size() < max && received_.front().at <= now) {
        bytes.push_back(received_.front().byte);
        received_.pop_front();
    }
    return bytes;
}

bool SerialLine::HasReceived(std::int64_t now) const {
    return !received_.empty() && received_.front().at <= now;
}

void SerialLine::SetSettings(const LineSettings& settings) {
    // Logged each time the driver sets them, changed or not: what its requests say.
    settings_ = settings;
    char text[96];
    std::snprintf(text, sizeof(text), "settings %.0f %c %d %g", settings.baud, settings.parity,
                  settings.dataBits, settings.stopBits);
    log_.Write(Now(), name_, text);
}

void SerialLine::SetModemLines(bool dtr, bool rts) {
    // Only a change is logged, and the follower hears only of a change to DTR.
    if (dtr == dtr_ && rts == rts_) {
        return;
    }
    const bool dtrChanged = dtr != dtr_;
    dtr_ = dtr;
    rts_ = rts;
    if (dtrChanged) {
        SendDtr();
    }
    log_.Write(Now(), name_, std::string("lines ") + (dtr ? "1" : "0") + " " + (rts ? "1" : "0"));
}

void SerialLine::Reset() {
    // Lowers both lines, which is logged and sent only if they were up. The FIFO and the byte on
    // the wire are dropped unsent, and received bytes are discarded. Settings and the peer
    // connections stay.
    SetModemLines(false, false);
    fifo_.clear();
    shifting_ = false;
    received_.clear();
}

}  // namespace rigusb
