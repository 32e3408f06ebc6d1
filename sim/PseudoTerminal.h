// SPDX-License-Identifier: GPL-3.0-or-later
// A pseudo-terminal pair in raw mode: the slave is the "port" a program opens, the master is its
// far end.
#pragma once

#include <string>

namespace lirandol {

class PseudoTerminal {
  public:
    // Opens a new master (posix_openpt, grantpt, unlockpt) and its slave, both non-blocking and
    // in raw mode. Raises std::system_error when the system has no pseudo-terminal to give.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int Master() const { return master_; }
    // A descriptor of the slave held by this object (-1 once closed). While any descriptor of the
    // slave is open the master reports no hang-up; once the last is closed it reports POLLHUP
    // until the slave is opened again. The terminal itself lives as long as the master.
    int Slave() const { return slave_; }

    // "/dev/pts/3".
    const std::string& SlavePath() const { return slavePath_; }
    // The same port as the serial port object names it: "pts/3".
    std::string PortName() const;

    // Closing the master hangs up every descriptor of the slave: reads then see end of file or
    // EIO, writes EIO, and polls POLLHUP.
    void CloseMaster();
    void CloseSlave();

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

}  // namespace lirandol
