// SPDX-License-Identifier: GPL-3.0-or-later
// The acceptor's line as a pseudo-terminal: the slave is the port a program opens, the acceptor
// plays the device on the master.
//
// A pseudo-terminal has no modem lines to tell the acceptor of an open, so it asks the kernel:
// the master reports a hang-up exactly while no descriptor of the slave is open (the line keeps
// none itself). inotify on the slave's device node wakes the acceptor for every open and close,
// and it then looks again; the events alone cannot be counted, as the kernel merges identical
// ones. An open and close quicker than the acceptor can look goes unnoticed.
#pragma once

#include "sim/AcceptorLine.h"
#include "sim/PseudoTerminal.h"

namespace lirandol {

class PseudoTerminalLine final : public AcceptorLine {
  public:
    // Raises std::system_error when the system gives no pseudo-terminal or cannot watch it.
    PseudoTerminalLine();
    ~PseudoTerminalLine() override;
    PseudoTerminalLine(const PseudoTerminalLine&) = delete;
    PseudoTerminalLine& operator=(const PseudoTerminalLine&) = delete;

    std::string PortName() const override { return pty_.PortName(); }
    std::string Path() const override { return pty_.SlavePath(); }

    int OpenChangeFd() const override { return inotifyFd_; }
    void TakeOpenChanges() override;
    bool PortOpen() const override;

    int DataFd() const override { return pty_.Master(); }
    // While the port is closed the master's hang-up stands, and would wake a poll at once, for
    // ever: then inotify alone tells of the next open.
    bool WatchDataWhileClosed() const override { return false; }
    std::ptrdiff_t Read(std::span<std::uint8_t> buffer) override;
    std::size_t Write(std::span<const std::uint8_t> bytes) override;

    // Suspends the slave's output: a pseudo-terminal would otherwise take in some 12 KB before a
    // write had to wait. It opens the slave for a moment to do so; raises std::system_error if
    // that fails.
    void HoldPortOutput(bool hold) override;

    // The master first: that hangs up the port for whoever has it open.
    void Close() override;

  private:
    PseudoTerminal pty_;
    int inotifyFd_ = -1;
};

}  // namespace lirandol
