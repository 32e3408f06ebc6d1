// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/PseudoTerminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace lirandol {

namespace {

// Reads errno itself, so it must come straight after the failing call, before anything else can
// change errno.
[[noreturn]] void RaiseSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// cfmakeraw turns off echo, line editing, character translation and signal keys; VMIN 1 with VTIME
// 0 lets a blocking read return once one byte is there. These settings belong to the terminal, so
// they also hold for whoever opens the slave later.
void MakeRaw(int fd, const char* what) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        RaiseSystemError(what);
    }
    ::cfmakeraw(&tio);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        RaiseSystemError(what);
    }
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) {
        RaiseSystemError("posix_openpt");
    }
    // Every step from here can fail with the master already open; the catch closes whatever is
    // open, and CloseSlave does nothing while slave_ is still -1.
    try {
        if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            RaiseSystemError("grantpt/unlockpt");
        }
        std::array<char, 128> name{};
        // The reentrant call fills our own buffer and fails, rather than cutting the name short,
        // when 128 bytes are not enough.
        if (::ptsname_r(master_, name.data(), name.size()) != 0) {
            RaiseSystemError("ptsname_r");
        }
        slavePath_ = name.data();
        slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave_ < 0) {
            RaiseSystemError("open pseudo-terminal slave");
        }
        MakeRaw(master_, "raw mode on the master");
        MakeRaw(slave_, "raw mode on the slave");
    } catch (...) {
        CloseSlave();
        CloseMaster();
        throw;
    }
}

PseudoTerminal::~PseudoTerminal() {
    CloseSlave();
    CloseMaster();
}

std::string PseudoTerminal::PortName() const {
    constexpr std::string_view kDev = "/dev/";
    // "/dev/pts/3" gives "pts/3"; a path without the prefix is returned whole.
    return slavePath_.starts_with(kDev) ? slavePath_.substr(kDev.size()) : slavePath_;
}

// Resetting to -1 lets Close and the destructor both call this without closing a descriptor twice.
void PseudoTerminal::CloseMaster() {
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

void PseudoTerminal::CloseSlave() {
    if (slave_ >= 0) {
        ::close(slave_);
        slave_ = -1;
    }
}

}  // namespace lirandol
