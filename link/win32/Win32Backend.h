// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port backend for Windows: a COM port opened for overlapped I/O, so that the event
// thread can wait for line events while the owner reads and writes, and a stop can end that wait
// at once.
//
// - Open: CreateFileW of "\\.\" + name, read and write, no sharing, existing device, overlapped,
//   through OpenWithin (link/OpenWait.h): a Bluetooth port's CreateFileW may block for seconds.
//   A missing port is NotFound, a refused access (another program has the port) Busy, anything
//   else SetupComm. While a port is open the system timer runs at a 1 ms period, so that the
//   pauses of the search and the run are as long as asked and not rounded up to the default tick.
// - Buffer sizes: SetupComm. The sizes are a hint: a driver that refuses them is asked again with
//   its own (GetCommProperties' current sizes), and only a refusal of those fails the open. Line
//   settings: GetCommState, then SetCommState with binary mode, no flow control, DTR and RTS
//   enabled, parity checked only with a parity. Timeouts: SetCommTimeouts.
// - Write: overlapped WriteFile, then GetOverlappedResult waiting for the end; the write timeouts
//   make it end. Then, as the POSIX backend does, it waits until the bytes are on the line: the
//   output queue (ClearCommError's cbOutQue) is empty and their line time, counted from when the
//   write ended, has passed; still within the write's total timeout, past which what is queued
//   is dropped and not counted as written. Read: ClearCommError for what has arrived, then an
//   overlapped ReadFile of no more than that, which completes at once. Input count: ClearCommError.
// - A driver that refuses ClearCommError (some virtual ports, always with
//   ERROR_INVALID_PARAMETER) is driven without it, which the trace is told once: a read is an
//   overlapped ReadFile that the timeouts make return at once (cancelled after a moment where the
//   driver waits all the same), the input count what such a read brought ahead of the reads
//   asked for, and a write is on the line one line time after it ended.
// - Line events: SetCommMask at open (WatchEvents) with every event; a driver that refuses that
//   mask as invalid (CH340's does) gets the smallest one that still tells received characters and
//   line errors, and a driver that refuses that too fails the open. A driver that takes the full
//   mask but fails the wait as unable to watch modem lines (wine's on a port without them) is
//   given the smallest mask too, at the wait. Then an overlapped
//   WaitCommEvent, waited for together with a stop event; a stop ends the wait (a mask change,
//   and CancelIo, from the event thread that started the wait). A wait that ends cancelled
//   (ERROR_OPERATION_ABORTED) says nothing of the device: drivers cancel waits for reasons of
//   their own. It is started again, received characters waiting meanwhile reported, unless the
//   device has gone: ClearCommError answers with a code of a gone device, or the port is no
//   longer in the system's list. Once the device has gone (a USB adapter pulled out), the wait
//   reports kEventError once and then only waits for the stop.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/ComSettings.h"
#include "link/SerialBackend.h"

namespace lirandol {

class Win32Backend final : public SerialBackend {
  public:
    // Where a test answers in a driver's place. Each hook, when set, is asked before the system
    // call it is named after, with that call's argument; a non-zero answer is taken as the call
    // failing with that error code, and the call is not made.
    struct Seams {
        std::function<DWORD(DWORD mask)> setCommMask;
        std::function<DWORD(DWORD function)> escapeCommFunction;
        std::function<DWORD(DWORD flags)> purgeComm;
        // Stands for the whole write: WriteFile and the wait for its end, nothing transferred.
        std::function<DWORD(DWORD size)> writeFile;
        // Asked on the open's own thread, with the access asked for; it may block first, as a
        // Bluetooth port's driver does.
        std::function<DWORD(DWORD access)> createFile;
        std::function<DWORD(DWORD inSize)> setupComm;
        std::function<DWORD(DWORD unused)> clearCommError;
        // Asked before each WaitCommEvent: an answer is the wait ending with that error.
        std::function<DWORD(DWORD mask)> waitCommEvent;
    };

    // Creates the events the overlapped calls use; SetupComm on failure.
    explicit Win32Backend(Seams seams = {});
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    void SetOpenWait(OpenWait wait) override { openWait_ = std::move(wait); }
    void SetNoteSink(NoteSink sink) override { noteSink_ = std::move(sink); }
    void OpenDevice(std::string_view portName) override;
    void SetBufferSizes(int inSize, int outSize) override;
    void ApplyLineSettings(const LineSettings& settings) override;
    void ApplyTimeouts(const SystemTimeouts& timeouts) override;
    void SetDtr(bool on) override;
    void SetRts(bool on) override;
    void ClearBuffers(bool input, bool output) override;
    // Waits for nothing: the close's purge is left as it was on Windows.
    int DrainOutput() noexcept override { return 0; }
    void AbortPendingIo() override;
    std::size_t Write(std::span<const std::uint8_t> bytes) override;
    std::optional<std::chrono::steady_clock::time_point> LastWriteOnTheLine() const override;
    std::size_t Read(std::span<std::uint8_t> into) override;
    std::size_t InputCount() override;
    void WatchEvents(LineEvents mask) override;
    LineEvents WaitEvents(LineEvents mask) override;
    void CancelWait() override;
    void CloseDevice() noexcept override;

  private:
    using Clock = std::chrono::steady_clock;

    // Waits until `written` bytes that the system has taken are on the line, or the deadline;
    // returns how many of them left.
    std::size_t WaitUntilSent(DWORD written, std::optional<Clock::time_point> deadline);
    // ClearCommError's counts; none where the driver refuses the call as invalid (then never
    // asked again until the next open). Any other failure raises `kind` with its code, except
    // that `goneIsNothing` takes a gone device for empty queues.
    std::optional<COMSTAT> QueueStatus(ComError kind, bool goneIsNothing = false);
    // An overlapped ReadFile of up to `into`'s size that returns with what has arrived: the
    // timeouts make it, and where a driver waits all the same it is cancelled after a moment.
    std::size_t ReadArrived(std::span<std::uint8_t> into);
    void Note(const std::string& text);
    void EscapeLine(DWORD function, bool dropping);
    void Purge(DWORD flags);
    // The system calls the seams stand in for: each returns whether the call succeeded, with the
    // error in GetLastError() when it did not.
    bool CallSetCommMask(DWORD mask);
    bool CallEscapeCommFunction(DWORD function);
    bool CallPurgeComm(DWORD flags);
    bool CallSetupComm(DWORD inSize, DWORD outSize);
    bool CallClearCommError(DWORD& errors, COMSTAT& status);
    bool StopRequested() const;
    static DWORD SmallestMask(LineEvents mask);
    // Event thread: after a wait failed with `error`, watches with the smallest mask if the
    // failure says the driver cannot watch the modem lines; returns whether the wait may start
    // again.
    bool NarrowWatch(DWORD error);
    LineEvents WaitFailed(DWORD error, LineEvents mask);
    // Event thread, after a wait ended cancelled: whether the device has gone (an I/O call says
    // so, or the port is no longer listed); `arrived` tells whether received characters wait.
    bool GoneAfterCancelledWait(bool& arrived);
    // Event thread: one WaitCommEvent, waited for with the stop. True with what it saw (nothing
    // once stopped); false with the error it ended with.
    bool WaitOnce(DWORD& seen, DWORD& error);
    LineEvents WaitForStop();
    void EndPendingWait() noexcept;

    Seams seams_;
    OpenWait openWait_;
    NoteSink noteSink_;
    std::string portName_;  // of the open device
    HANDLE device_ = INVALID_HANDLE_VALUE;
    HANDLE stopEvent_ = nullptr;   // manual reset: set by CancelWait, reset by the next open
    HANDLE waitEvent_ = nullptr;   // the event thread's WaitCommEvent
    HANDLE writeEvent_ = nullptr;  // the owner's WriteFile
    HANDLE readEvent_ = nullptr;   // the owner's ReadFile
    bool timerPeriodSet_ = false;
    LineSettings lineSettings_;                       // as last applied: the line time of a write
    std::optional<Clock::time_point> lastOnTheLine_;  // of the last write, once on the line
    SystemTimeouts timeouts_{};  // as last applied: the total timeout of a write
    // Set by WatchEvents before the event thread starts, then the event thread's.
    DWORD watching_ = 0;
    DWORD smallestMask_ = 0;
    // Set by the owner at the first refusal of ClearCommError, read by the event thread; reset
    // by each open.
    std::atomic<bool> noQueueStatus_{false};
    std::vector<std::uint8_t> readAhead_;       // no ClearCommError: what InputCount has read
    std::set<std::string> notedNoQueueStatus_;  // the ports the trace has been told of
    // Event thread only, reset by each open.
    OVERLAPPED waitOverlapped_{};
    DWORD waitSeen_ = 0;
    bool gone_ = false;
    int cancelledInARow_ = 0;  // waits that ended cancelled at once, one after another
};

}  // namespace lirandol
