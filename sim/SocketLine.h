// SPDX-License-Identifier: GPL-3.0-or-later
// The acceptor's line as a connected stream socket, such as the host end of a virtual machine's
// serial port (QEMU's socket character device).
//
// A socket carries bytes and nothing else: no modem lines, no line settings, no hang-up when the
// port on its far end is opened or closed. Whoever can see those (for a virtual machine, QEMU's
// trace of what the guest's driver set) tells the line with SetPortOpen. The socket's bytes are
// taken in whether the port is open or not, as a device on a wire takes in whatever reaches it.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "sim/AcceptorLine.h"

namespace lirandol {

class SocketLine final : public AcceptorLine {
  public:
    // Takes over a connected stream socket; `name` is what PortName and Path give.
    SocketLine(int socket, std::string name);
    // Connects to the unix stream socket at `path`. Raises std::system_error when it cannot.
    static std::unique_ptr<SocketLine> Connect(const std::string& path);
    ~SocketLine() override;
    SocketLine(const SocketLine&) = delete;
    SocketLine& operator=(const SocketLine&) = delete;

    // Whether the port on the far end is open. May be called from any thread; the acceptor
    // follows the newest state (an open and close between two of its looks goes unnoticed).
    void SetPortOpen(bool open);
    // Connects to the unix stream socket at `path`, on which the far end tells each open and
    // close itself, one byte each ('1' opened, '0' closed): from then on the acceptor's own thread
    // reads the state there, and SetPortOpen is no longer heard. Call it before the acceptor
    // starts. Raises std::system_error when it cannot.
    void FollowLinesSocket(const std::string& path);

    std::string PortName() const override { return name_; }
    std::string Path() const override { return name_; }

    int OpenChangeFd() const override { return linesFd_ >= 0 ? linesFd_ : changeFd_; }
    void TakeOpenChanges() override;
    bool PortOpen() const override { return open_.load(); }

    int DataFd() const override { return socket_; }
    bool WatchDataWhileClosed() const override { return true; }
    std::ptrdiff_t Read(std::span<std::uint8_t> buffer) override;
    std::size_t Write(std::span<const std::uint8_t> bytes) override;

    // Not reading the socket is all it takes: its far end then finds it full.
    void HoldPortOutput(bool) override {}

    void Close() override;

  private:
    int socket_ = -1;
    int changeFd_ = -1;
    int linesFd_ = -1;
    std::string name_;
    std::atomic<bool> open_{false};
};

}  // namespace lirandol
