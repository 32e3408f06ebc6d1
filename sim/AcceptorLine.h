// SPDX-License-Identifier: GPL-3.0-or-later
// The acceptor's end of its line: what carries bytes between the port and the virtual acceptor,
// and what tells the acceptor whether the port is open. The acceptor model (VirtualAcceptor) is
// the same on every line; a pseudo-terminal (PseudoTerminalLine) and a connected socket
// (SocketLine) are the two there are.
//
// Only the acceptor's thread calls these, with the acceptor's lock held, unless a line says
// otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace lirandol {

class AcceptorLine {
  public:
    // What Read returns when the line is gone for good (its far end closed it).
    static constexpr std::ptrdiff_t kGone = -1;

    virtual ~AcceptorLine() = default;

    // The port as the serial port object names it ("pts/3"), or for a line that is no port on
    // this machine, what the line is (a socket's path).
    virtual std::string PortName() const = 0;
    // Where the line is: a device path, a socket path.
    virtual std::string Path() const = 0;

    // Becomes readable whenever the port may have been opened or closed; TakeOpenChanges
    // consumes that. The acceptor then asks PortOpen.
    virtual int OpenChangeFd() const = 0;
    virtual void TakeOpenChanges() = 0;
    virtual bool PortOpen() const = 0;

    // The descriptor the port's bytes come in on (-1 once closed), and whether it is watched
    // while the port is closed as well.
    virtual int DataFd() const = 0;
    virtual bool WatchDataWhileClosed() const = 0;
    // What waits now: the number of bytes read, 0 when nothing waits (or nobody holds the port),
    // kGone when the line has gone.
    virtual std::ptrdiff_t Read(std::span<std::uint8_t> buffer) = 0;
    // Sends what the line takes now: the number of bytes sent, 0 when it takes none.
    virtual std::size_t Write(std::span<const std::uint8_t> bytes) = 0;

    // Holds up (or lets go) what the port sends where the line needs more than the acceptor
    // no longer reading it. May be called from any thread while the port is closed.
    virtual void HoldPortOutput(bool hold) = 0;

    // Ends the line as a pulled-out device does: the port sees a hang-up, or whatever the line's
    // far end makes of it.
    virtual void Close() = 0;
};

}  // namespace lirandol
