// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/SocketLine.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace lirandol {

namespace {

[[noreturn]] void RaiseSystemError(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

// The socket belongs to this object from now on: each failure below closes it before throwing, so
// the caller must not close it after an exception.
SocketLine::SocketLine(int socket, std::string name) : socket_(socket), name_(std::move(name)) {
    // The eventfd's counter only serves to make it readable: SetPortOpen adds to it and
    // TakeOpenChanges reads it back to zero.
    changeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (changeFd_ < 0) {
        const int error = errno;
        ::close(socket_);
        RaiseSystemError(error, "eventfd");
    }
    const int flags = ::fcntl(socket_, F_GETFL);
    if (flags < 0 || ::fcntl(socket_, F_SETFL, flags | O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(socket_);
        ::close(changeFd_);
        RaiseSystemError(error, "make the socket non-blocking");
    }
}

namespace {

// A blocking connection to the unix stream socket at `path`.
int ConnectUnix(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL too, so a path as long as sun_path is refused;
    // the memcpy copies that NUL along.
    if (path.size() >= sizeof address.sun_path) {
        RaiseSystemError(ENAMETOOLONG, "socket path");
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        RaiseSystemError(errno, "socket");
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        RaiseSystemError(error, "connect");
    }
    return fd;
}

}  // namespace

std::unique_ptr<SocketLine> SocketLine::Connect(const std::string& path) {
    return std::make_unique<SocketLine>(ConnectUnix(path), path);
}

// linesFd_ is set only once the socket is non-blocking, as the read loop in TakeOpenChanges relies
// on EAGAIN to stop.
void SocketLine::FollowLinesSocket(const std::string& path) {
    const int fd = ConnectUnix(path);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        RaiseSystemError(error, "make the socket non-blocking");
    }
    linesFd_ = fd;
}

SocketLine::~SocketLine() {
    Close();
    if (changeFd_ >= 0) {
        ::close(changeFd_);
    }
}

void SocketLine::SetPortOpen(bool open) {
    // The state is stored before the eventfd is written, so an acceptor woken by the write already
    // sees the new state.
    open_.store(open);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(changeFd_, &one, sizeof one);
}

void SocketLine::TakeOpenChanges() {
    std::uint64_t changes = 0;
    // The count is thrown away: the acceptor asks PortOpen for the newest state, not for how many
    // changes there were.
    [[maybe_unused]] const ssize_t ignored = ::read(changeFd_, &changes, sizeof changes);
    while (linesFd_ >= 0) {
        char states[64];
        const ssize_t got = ::read(linesFd_, states, sizeof states);
        if (got > 0) {
            // Only the last byte read counts: "101" arriving in one read leaves the port open, and
            // the states in between are lost.
            open_.store(states[got - 1] == '1');
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // EAGAIN only means nothing more waits, so the socket is kept; end of stream or any other
        // error ends the following.
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            // Whoever told the opens is gone: the state stays as last told.
            ::close(linesFd_);
            linesFd_ = -1;
        }
        return;
    }
}

std::ptrdiff_t SocketLine::Read(std::span<std::uint8_t> buffer) {
    for (;;) {
        const ssize_t got = ::read(socket_, buffer.data(), buffer.size());
        if (got > 0) {
            return got;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return 0;
        }
        // A read of 0 is the far end closing the stream.
        return kGone;  // end of stream, or the connection broke
    }
}

std::size_t SocketLine::Write(std::span<const std::uint8_t> bytes) {
    for (;;) {
        // MSG_NOSIGNAL makes a broken connection fail with EPIPE instead of raising SIGPIPE; both
        // an error and a full socket come back as 0.
        const ssize_t written = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        return written > 0 ? static_cast<std::size_t>(written) : 0;
    }
}

// changeFd_ stays open so that OpenChangeFd still gives a valid descriptor after Close; the
// destructor closes it.
void SocketLine::Close() {
    if (linesFd_ >= 0) {
        ::close(linesFd_);
        linesFd_ = -1;
    }
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

}  // namespace lirandol
