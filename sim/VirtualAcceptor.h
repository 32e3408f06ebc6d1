// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual EU2 coin acceptor: the far end of a line that behaves like the device, for users
// without one and as the device of integration tests. The line is a pseudo-terminal unless it is
// given another (see AcceptorLine: a socket serves a virtual machine's serial port).
//
// It plays the EU2 on its end of the line, in a thread of its own:
// - It notices when its port goes from closed to open and back (as the line tells it), and a set
//   time after each open (50 ms unless told otherwise) sends the reply frame 98 01 02 03 9E, as
//   the EU2 does on its own.
// - It parses the bytes it is sent into frames (see FrameParser), fills its 256-byte memory from
//   the memory writes, counts block ends, and keeps every byte and every frame it received.
// - It answers no frame unless told to (AnswerFrames): the host reads whatever comes back and
//   does not look at it.
// - It can misbehave: stay silent, send other bytes instead of the reply (or the reply in two
//   parts), send noise, stop draining its input, and vanish.
//
// Every member may be called from any thread.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "protocol/DeviceFrame.h"
#include "sim/AcceptorLine.h"
#include "sim/FrameParser.h"
#include "sim/ImageCheck.h"

namespace lirandol {

// What the acceptor has seen so far.
struct AcceptorReport {
    std::vector<std::uint8_t> received;  // every byte its port was sent, in order
    std::vector<DeviceFrame> frames;     // the valid frames among them, in order
    std::size_t skippedBytes = 0;        // bytes that were part of no valid frame
    std::size_t memoryWrites = 0;
    std::size_t blockEnds = 0;
    AcceptorMemory memory{};  // zero where nothing was written
    int opens = 0;            // times the port went from closed to open
    int closes = 0;           // times it went from open to closed
    bool portOpen = false;
    int repliesSent = 0;  // replies (or what was sent instead) begun
    bool vanished = false;

    bool MatchesImage() const { return MemoryMatchesImage(memory); }
};

class VirtualAcceptor {
  public:
    // The tool clears the port's buffers once it has set the port up, so an acceptor that
    // answered at once could be lost to a tool slowed down (a busy machine, a sanitizer): this
    // one answers a fifth of the probe's second after the open.
    static constexpr std::chrono::milliseconds kDefaultReplyDelay{200};

    // Creates the pseudo-terminal and starts playing the acceptor. Raises std::system_error when
    // the system gives no pseudo-terminal or cannot watch it.
    explicit VirtualAcceptor(std::chrono::milliseconds replyDelay = kDefaultReplyDelay);
    // Plays the acceptor on this line.
    explicit VirtualAcceptor(std::unique_ptr<AcceptorLine> line,
                             std::chrono::milliseconds replyDelay = kDefaultReplyDelay);
    // Stops the thread (at once: it never waits on anything but its wake-up) and removes the
    // line.
    ~VirtualAcceptor();
    VirtualAcceptor(const VirtualAcceptor&) = delete;
    VirtualAcceptor& operator=(const VirtualAcceptor&) = delete;

    // The port as the serial port object names it ("pts/3"), and its device path (for a line
    // that is no port here, both are where the line is).
    std::string PortName() const;
    const std::string& DevicePath() const { return devicePath_; }

    // The reply settings apply from the next open.
    void SetReplyDelay(std::chrono::milliseconds delay);
    // Sends no reply at all.
    void StaySilent(bool silent = true);
    // Sends these bytes instead of the reply frame (empty: nothing).
    void SendInsteadOfReply(std::vector<std::uint8_t> bytes);
    // Sends the first `firstPart` bytes of the reply, then the rest `gap` later (0: in one).
    void SplitReply(std::size_t firstPart, std::chrono::milliseconds gap);

    // While the port is open, sends random bytes all the time, about as fast as the line at 9600
    // baud carries them. The noise never contains 0x98, so it can never form a reply frame.
    void SendNoise(bool on = true);
    // Stops taking in what the port sends: the port's output is suspended (as a line held by
    // flow control), so a write there cannot drain. Bytes already sent stay as they are. On a
    // pseudo-terminal it opens the slave for a moment to do so, so call it while the port is
    // closed (an exclusive open would refuse it, except to root); raises std::system_error if the
    // slave cannot be opened.
    void StopDraining(bool stop = true);
    // Sends these bytes after every valid frame it receives (empty, the default: nothing).
    void AnswerFrames(std::vector<std::uint8_t> answer);
    // The memory cell at `address` no longer keeps what is written there (a worn-out cell): the
    // frames are taken in and counted as ever, but the cell stays as it was.
    void BreakMemoryCell(std::uint8_t address);

    // Vanishes, as a pulled-out adapter does, once `frames` more valid frames have come in: the
    // line is closed (on a pseudo-terminal the port's reads then see end of file or EIO, its
    // writes EIO, its polls a hang-up). What the port had sent before the call is taken in
    // first, as a device pulled out has already received what reached it, so the frames are
    // counted from there, however late its thread would have looked. With 0 it vanishes at once
    // and returns when it has. A line whose far end goes away vanishes too.
    void VanishAfterFrames(std::size_t frames);
    void Vanish() { VanishAfterFrames(0); }

    AcceptorReport Report() const;
    // Waits until `condition` holds for the report or `timeout` has passed; returns whether it
    // holds. The condition is checked on every change.
    bool WaitFor(const std::function<bool(const AcceptorReport&)>& condition,
                 std::chrono::milliseconds timeout) const;

  private:
    using Clock = std::chrono::steady_clock;

    struct Behaviour {
        std::chrono::milliseconds replyDelay;
        bool silent = false;
        std::vector<std::uint8_t> reply{kReplyFrame.bytes.begin(), kReplyFrame.bytes.end()};
        std::size_t replyFirstPart = 0;
        std::chrono::milliseconds replyGap{0};
        bool noise = false;
        bool draining = true;
        std::vector<std::uint8_t> answer;
        std::optional<std::size_t> vanishAtFrame;  // frames in all
        std::optional<std::uint8_t> brokenCell;
    };

    void Run();
    void Wake() const noexcept;
    // The following run with mutex_ held.
    void FollowOpenState(Clock::time_point now);
    void ReadPort();
    void TakeIn(std::span<const std::uint8_t> bytes);
    void RunDueTimers(Clock::time_point now);
    int MillisecondsToNextTimer(Clock::time_point now) const;
    void SendToPort(std::span<const std::uint8_t> bytes);
    bool ShouldVanish() const;
    void VanishNow();

    std::unique_ptr<AcceptorLine> line_;  // closed with mutex_ held, by the thread
    std::string devicePath_;
    int wakeFd_ = -1;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    Behaviour behaviour_;
    AcceptorReport report_;
    FrameParser parser_;
    std::optional<Clock::time_point> replyAt_;
    std::size_t replySent_ = 0;  // bytes of the current reply already sent
    std::optional<Clock::time_point> noiseAt_;
    std::minstd_rand noise_;

    std::thread thread_;
};

}  // namespace lirandol
