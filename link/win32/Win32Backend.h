// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port backend for Windows: a COM port opened for overlapped I/O, so that the event
// thread can wait for line events while the owner reads and writes, and a stop can end that wait
// at once.
//
// - Open: CreateFileW of "\\.\" + name, read and write, no sharing, existing device, overlapped.
//   A missing port is NotFound, a refused access (another program has the port) Busy, anything
//   else SetupComm. While a port is open the system timer runs at a 1 ms period, so that the
//   pauses of the search and the run are as long as asked and not rounded up to the default tick.
// - Buffer sizes: SetupComm. Line settings: GetCommState, then SetCommState with binary mode, no
//   flow control, DTR and RTS enabled, parity checked only with a parity. Timeouts:
//   SetCommTimeouts.
// - Write: overlapped WriteFile, then GetOverlappedResult waiting for the end; the write timeouts
//   make it end. Then, as the POSIX backend does, it waits until the bytes are on the line: the
//   output queue (ClearCommError's cbOutQue) is empty and their line time, counted from when the
//   write ended, has passed; still within the write's total timeout, past which what is queued
//   is dropped and not counted as written. Read: ClearCommError for what has arrived, then an
//   overlapped ReadFile of no more than that, which completes at once. Input count: ClearCommError.
// - Line events: SetCommMask at open (WatchEvents) with every event; a driver that refuses that
//   mask as invalid (CH340's does) gets the smallest one that still tells received characters and
//   line errors, and a driver that refuses that too fails the open. A driver that takes the full
//   mask but fails the wait as unable to watch modem lines (wine's on a port without them) is
//   given the smallest mask too, at the wait. Then an overlapped
//   WaitCommEvent, waited for together with a stop event; a stop ends the wait (a mask change,
//   and CancelIo, from the event thread that started the wait). Once the device has gone (a USB
//   adapter pulled out), the wait reports kEventError once and then only waits for the stop.
// - DTR and RTS: EscapeCommFunction. A driver that cannot set them (Bluetooth and some virtual
//   ports) is treated as a line without modem lines: no error. Dropping them, and aborting
//   pending I/O, on a device that has gone is no error either: the lines went down with it and
//   nothing is pending on it, and the close must be able to end.
// - A write that a driver ends with ERROR_SEM_TIMEOUT is cut short by its timeout, as a write
//   that ends with fewer bytes is.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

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
    };

    // Creates the events the overlapped calls use; SetupComm on failure.
    explicit Win32Backend(Seams seams = {});
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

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
    void EscapeLine(DWORD function, bool dropping);
    void Purge(DWORD flags);
    // The system calls the seams stand in for: each returns whether the call succeeded, with the
    // error in GetLastError() when it did not.
    bool CallSetCommMask(DWORD mask);
    bool CallEscapeCommFunction(DWORD function);
    bool CallPurgeComm(DWORD flags);
    bool StopRequested() const;
    static DWORD SmallestMask(LineEvents mask);
    // Event thread: after a wait failed with `error`, watches with the smallest mask if the
    // failure says the driver cannot watch the modem lines; returns whether the wait may start
    // again.
    bool NarrowWatch(DWORD error);
    LineEvents WaitFailed(DWORD error, LineEvents mask);
    LineEvents WaitForStop();
    void EndPendingWait() noexcept;

    Seams seams_;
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
    // Event thread only, reset by each open.
    OVERLAPPED waitOverlapped_{};
    DWORD waitSeen_ = 0;
    bool gone_ = false;
};

}  // namespace lirandol
