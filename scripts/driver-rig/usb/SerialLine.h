// SPDX-License-Identifier: GPL-3.0-or-later
// The serial side of an emulated USB-serial chip: its transmit FIFO, the wire it shifts bytes out
// on at the configured line speed, its receive side, and its modem lines. The far end of the wire
// is a unix socket that the rig's acceptor connects to.
//
// Time on the wire is modelled: a byte leaves the FIFO for the shift register when the previous
// one has gone out (or at once when the line is idle) and has arrived at the far end one character
// time later (start bit, data bits, parity, stop bits at the set baud rate). The socket gets the
// byte at that moment (or as soon after it as this process runs), and the event log records the
// modelled moment, so the rig measures the gaps between frames as a device on the wire sees them.
#pragma once

#include <poll.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "EventLog.h"

namespace rigusb {

struct LineSettings {
    double baud = 9600;
    int dataBits = 8;
    char parity = 'N';  // N, O, E, M, S
    double stopBits = 1;

    bool operator==(const LineSettings&) const = default;
};

class SerialLine {
  public:
    // Bytes the chip's transmit FIFO holds: what a bulk OUT transfer may hand over before the
    // chip holds it back.
    static constexpr std::size_t kFifoSize = 32;

    SerialLine(std::string name, EventLog& log);
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Listens on `path` for the acceptor's connection (one at a time; a new one replaces it),
    // and on `linesPath` for whoever follows the modem lines: it gets one byte for DTR now and at
    // each change, '1' raised, '0' dropped, as the far end of a wire sees DTR at once.
    void Listen(const std::string& path, const std::string& linesPath);

    // The descriptors to poll and what to do when they are ready.
    void AddPollFds(std::vector<pollfd>& fds) const;
    void HandlePoll(const std::vector<pollfd>& fds);

    // Moves the wire on to `now`: bytes whose character time has ended are sent on.
    void Advance(std::int64_t now);
    // When Advance has work next (-1: nothing scheduled).
    std::int64_t NextDeadline() const;

    // The room the FIFO has now, and handing bytes to it (no more than the room).
    std::size_t Room() const { return kFifoSize - fifo_.size(); }
    void Push(const std::uint8_t* bytes, std::size_t count, std::int64_t now);
    // Bytes still to go out: the FIFO and the byte in the shift register.
    std::size_t Pending() const { return fifo_.size() + (shifting_ ? 1 : 0); }
    // Drops what waits to go out (a purge); the byte being shifted still goes.
    void PurgeTransmit();
    void PurgeReceive() { received_.clear(); }

    // Received bytes that have fully arrived by `now`, up to `max`, taken out.
    std::vector<std::uint8_t> TakeReceived(std::size_t max, std::int64_t now);
    bool HasReceived(std::int64_t now) const;
    // When the next received byte will have arrived (-1: none on its way).
    std::int64_t NextReceived() const { return received_.empty() ? -1 : received_.front().at; }

    void SetSettings(const LineSettings& settings);
    const LineSettings& Settings() const { return settings_; }
    void SetModemLines(bool dtr, bool rts);
    bool Dtr() const { return dtr_; }
    bool Rts() const { return rts_; }

    // The chip was unplugged or reset: lines low, FIFO and receive side empty.
    void Reset();

    const std::string& Name() const { return name_; }

  private:
    std::int64_t CharacterTime() const;
    void AcceptPeer();
    void ReadPeer(std::int64_t now);
    void AcceptLinesPeer();
    void SendDtr();

    struct Arriving {
        std::uint8_t byte;
        std::int64_t at;  // when its stop bit ends at the chip
    };

    std::string name_;
    EventLog& log_;
    int listenFd_ = -1;
    int peerFd_ = -1;
    int linesListenFd_ = -1;
    int linesPeerFd_ = -1;
    std::deque<std::uint8_t> fifo_;
    bool shifting_ = false;
    std::uint8_t shiftByte_ = 0;
    std::int64_t shiftEnds_ = 0;  // when the shifted byte has arrived at the far end
    std::int64_t lineFree_ = 0;   // when the wire can start the next byte
    std::deque<Arriving> received_;
    std::int64_t receiveFree_ = 0;
    LineSettings settings_;
    bool dtr_ = false;
    bool rts_ = false;
};

}  // namespace rigusb
