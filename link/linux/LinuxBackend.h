// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port backend for Linux: termios for the line (LineTermios), flock and TIOCEXCL for
// exclusive use, an epoll watch for line events (WakeableWatch); which files may be opened at all
// is DevicePath's to say.
//
// Where the port object asks for a step that only Windows has, this backend gives it this meaning:
// - Buffer sizes (SetupComm): the kernel's tty buffers have a fixed size that no call changes, so
//   the sizes are only checked (each must be above zero) and otherwise accepted.
// - Timeouts (SetCommTimeouts): the write timeouts are kept and bound every Write; the read
//   timeouts must be the "return at once" form (ReadInterval the largest value, both read totals
//   zero), the only one Read implements; any other form is refused.
// - Clearing buffers (PurgeComm): tcflush of the chosen queues, except the output of a
//   pseudo-terminal: that has already left for its reader, and is never discarded.
// - Aborting pending I/O (PurgeComm): nothing is ever pending, because every Read and Write
//   finishes or gives up before it returns, on the owner thread; the call does nothing.
// - DTR and RTS (EscapeCommFunction): TIOCMBIS / TIOCMBIC. A device without modem lines (a
//   pseudo-terminal answers ENOTTY or EINVAL) is no error for that alone, and dropping the lines
//   of a device that has gone is no error either: they went down with it.
// - Line events: received characters (kEventRxChar) and, once, the loss of the device
//   (kEventError: a USB adapter pulled out, the far end of a pseudo-terminal closed). The other
//   Windows events (modem-line changes, break, ring, 80 % full, transmit empty) are not reported.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "link/SerialBackend.h"
#include "link/linux/TimerSlack.h"
#include "link/linux/WakeableWatch.h"

namespace lirandol {

class AtQuickExit;

class LinuxBackend final : public SerialBackend {
  public:
    // Where a test steps in between the backend's own steps.
    struct Seams {
        // Called on the owner thread just before each write(2) of a Write: a test sleeps here to
        // play a thread preempted between the write's clock reading and the system call.
        std::function<void()> beforeWriteCall;
    };

    explicit LinuxBackend(Seams seams = {});
    ~LinuxBackend() override;
    LinuxBackend(const LinuxBackend&) = delete;
    LinuxBackend& operator=(const LinuxBackend&) = delete;

    // "/dev/" + name (see DevicePathForPort), opened O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
    // then an exclusive flock and TIOCEXCL; its termios is kept, to be put back at close. A name
    // leading outside /dev (or too long for the system), a missing device, or a file that is not
    // a terminal is NotFound (only character devices that may be terminals, by their class in
    // sysfs, are opened at all); the program's own terminal is OwnTerminal; a port another
    // program holds is Busy, also when it merely has it open or a live UUCP lock file names it
    // (both told before the open, see PortHolders.h); a refusal of permission is
    // PermissionDenied; anything else SetupComm (the event thread's watch that cannot be made,
    // for want of descriptors, among them). Until it is closed, a quick exit of the process
    // (AtQuickExit) clears the exclusive flag and puts the termios back.
    void OpenDevice(std::string_view portName) override;
    // The look for programs that merely have the port open is then the round's.
    void JoinBusyCheckRound(std::shared_ptr<BusyCheckRound> round) override;
    void SetOpenWait(OpenWait wait) override { openWait_ = std::move(wait); }
    void SetBufferSizes(int inSize, int outSize) override;
    // Raw mode at the given speed and framing, CLOCAL | CREAD, no flow control, parity checked
    // only when a parity is set; then DTR and RTS on.
    void ApplyLineSettings(const LineSettings& settings) override;
    void ApplyTimeouts(const SystemTimeouts& timeouts) override;

    void SetDtr(bool on) override;
    void SetRts(bool on) override;

    void ClearBuffers(bool input, bool output) override;
    // On a device with a transmitter, waits until TIOCOUTQ is empty, bounded by the write timeout
    // for what is queued. A pseudo-terminal has no transmitter (its TIOCOUTQ is always 0), and
    // what a write put in it is already its reader's: nothing to wait for.
    int DrainOutput() noexcept override;
    void AbortPendingIo() override;

    // Writes every byte (waiting for room as needed), then waits until the kernel's output queue
    // is empty and the bytes' own line time has passed since the write began. The whole write
    // gives up after WriteTotalMultiplier * count + WriteTotalConstant ms: what has not left the
    // kernel by then is discarded (so that it cannot reach the line later, in the middle of the
    // next frame) and the count of bytes that did leave is returned.
    std::size_t Write(std::span<const std::uint8_t> bytes) override;
    // The end of the bytes' line time, counted from when the system took the last of them (or
    // the first look that found the kernel's queue empty, when that came later).
    std::optional<std::chrono::steady_clock::time_point> LastWriteOnTheLine() const override;
    std::size_t Read(std::span<std::uint8_t> into) override;
    std::size_t InputCount() override;
    // A hung-up terminal refuses FIONREAD with EIO: that is the read error raised.
    void CheckPresent() override;

    // Nothing to set up: the watch is made with the backend, and it reports the two events this
    // backend has whatever the mask.
    void WatchEvents(LineEvents /*mask*/) override {}
    // Reports kEventRxChar when bytes have arrived since the last report, even if earlier bytes
    // still sit unread, and otherwise sleeps: the port is watched edge-triggered, so bytes that
    // stay unread do not wake it again. kEventError is reported once when the device goes; after
    // that the wait is for CancelWait alone.
    LineEvents WaitEvents(LineEvents mask) override;
    void CancelWait() override;

    void CloseDevice() noexcept override;

  private:
    using Clock = std::chrono::steady_clock;

    struct InputCheck {
        bool arrived = false;  // more bytes than at the last report
        bool unread = false;   // bytes waiting
        bool gone = false;     // the device no longer answers
    };
    InputCheck CheckInput();
    bool AnotherProcessHolds(const BusyCheckRound::HeldDevice& device) const;
    void MarkGone() noexcept;

    bool WaitWritable(std::optional<Clock::time_point> deadline);
    std::size_t OutputQueued();
    std::size_t GiveUpWrite(std::size_t accepted) noexcept;
    std::optional<Clock::time_point> WriteDeadline(Clock::time_point start,
                                                   std::size_t count) const;
    void ChangeModemLine(int line, bool on);

    Seams seams_;
    std::shared_ptr<BusyCheckRound> round_;  // none: each open looks through /proc itself
    OpenWait openWait_;
    int fd_ = -1;
    termios originalSettings_{};  // as the port had them before the open
    // False for a pseudo-terminal: what a write gave it is its reader's at once.
    bool hasTransmitter_ = true;
    // The owner thread's fine timer slack, for as long as a port is open (opened and closed on
    // that thread, as every owner call is).
    std::optional<FineTimerSlack> timerSlack_;
    // Made at each open and let go at its close, not with the backend: a port object can always
    // be made and holds no descriptor while closed, and a system out of descriptors fails the
    // open, which names the port. The event thread has stopped before the close (CancelWait is
    // the owner's, through TComThread's stop).
    std::optional<WakeableWatch> watch_;
    // While a port is open: what a quick exit undoes on it (AtQuickExit).
    std::unique_ptr<AtQuickExit> releaseAtQuickExit_;
    std::atomic<bool> cancelled_{false};
    bool gone_ = false;  // event thread only, reset at open

    // Guards the count of received bytes already reported, which Read and ClearBuffers (owner
    // thread) lower and WaitEvents (event thread) raises.
    std::mutex inputMutex_;
    std::size_t reportedInput_ = 0;

    SystemTimeouts timeouts_ = ToSystemTimeouts(TComTimeouts{});
    LineSettings lineSettings_;                       // as last applied: the line time of a write
    std::optional<Clock::time_point> lastOnTheLine_;  // of the last write that sent every byte
};

}  // namespace lirandol
