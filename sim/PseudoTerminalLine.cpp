// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/PseudoTerminalLine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace lirandol {

namespace {

[[noreturn]] void RaiseSystemError(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

PseudoTerminalLine::PseudoTerminalLine() {
    // From now on the master's hang-up says whether anyone has the port open.
    pty_.CloseSlave();
    inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0) {
        RaiseSystemError(errno, "inotify_init1");
    }
    if (::inotify_add_watch(inotifyFd_, pty_.SlavePath().c_str(), IN_OPEN | IN_CLOSE) < 0) {
        const int error = errno;
        ::close(inotifyFd_);
        RaiseSystemError(error, "inotify_add_watch");
    }
}

PseudoTerminalLine::~PseudoTerminalLine() {
    ::close(inotifyFd_);
}

void PseudoTerminalLine::TakeOpenChanges() {
    alignas(inotify_event) std::array<char, 4096> buffer{};
    while (::read(inotifyFd_, buffer.data(), buffer.size()) > 0) {
    }
}

bool PseudoTerminalLine::PortOpen() const {
    pollfd master{pty_.Master(), 0, 0};
    return ::poll(&master, 1, 0) >= 0 && (master.revents & POLLHUP) == 0;
}

std::ptrdiff_t PseudoTerminalLine::Read(std::span<std::uint8_t> buffer) {
    const ssize_t got = ::read(pty_.Master(), buffer.data(), buffer.size());
    // EAGAIN: drained; EIO: nobody holds the port any more. Neither ends the line.
    return got > 0 ? got : 0;
}

std::size_t PseudoTerminalLine::Write(std::span<const std::uint8_t> bytes) {
    for (;;) {
        const ssize_t written = ::write(pty_.Master(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        return written > 0 ? static_cast<std::size_t>(written) : 0;
    }
}

void PseudoTerminalLine::HoldPortOutput(bool hold) {
    // The suspension belongs to the terminal, so it outlasts the port's opens, closes, flushes
    // and termios changes.
    const int slave = ::open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        RaiseSystemError(errno, "open the slave to suspend its output");
    }
    const int flowed = ::tcflow(slave, hold ? TCOOFF : TCOON);
    const int error = errno;
    ::close(slave);
    if (flowed != 0) {
        RaiseSystemError(error, "tcflow");
    }
}

void PseudoTerminalLine::Close() {
    pty_.CloseMaster();
    pty_.CloseSlave();
}

}  // namespace lirandol
