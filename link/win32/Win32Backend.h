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
// - Line events: SetCommMask and an overlapped WaitCommEvent, waited for together with a stop
//   event; a stop ends the wait (a mask change, and CancelIoEx). Once the device has gone (a USB
//   adapter pulled out), the wait reports kEventError once and then only waits for the stop.
// - Dropping DTR or RTS, and aborting pending I/O, on a device that has gone is no error: the
//   lines went down with it and nothing is pending on it, and the close must be able to end.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "link/ComSettings.h"
#include "link/SerialBackend.h"

namespace lirandol {

class Win32Backend final : public SerialBackend {
  public:
    // Creates the events the overlapped calls use; SetupComm on failure.
    Win32Backend();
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
    LineEvents WaitEvents(LineEvents mask) override;
    void CancelWait() override;
    void CloseDevice() noexcept override;

  private:
    using Clock = std::chrono::steady_clock;

    // Waits until `written` bytes that the system has taken are on the line, or the deadline;
    // returns how many of them left.
    std::size_t WaitUntilSent(DWORD written, Clock::time_point onTheLine,
                              std::optional<Clock::time_point> deadline);
    void EscapeLine(DWORD function, bool dropping);
    void Purge(DWORD flags);
    bool StopRequested() const;
    LineEvents WaitFailed(DWORD error, LineEvents mask);
    LineEvents WaitForStop();
    void EndPendingWait() noexcept;

    HANDLE device_ = INVALID_HANDLE_VALUE;
    HANDLE stopEvent_ = nullptr;   // manual reset: set by CancelWait, reset by the next open
    HANDLE waitEvent_ = nullptr;   // the event thread's WaitCommEvent
    HANDLE writeEvent_ = nullptr;  // the owner's WriteFile
    HANDLE readEvent_ = nullptr;   // the owner's ReadFile
    bool timerPeriodSet_ = false;
    LineSettings lineSettings_;                       // as last applied: the line time of a write
    std::optional<Clock::time_point> lastOnTheLine_;  // of the last write, once on the line
    SystemTimeouts timeouts_{};  // as last applied: the total timeout of a write
    // Event thread only, reset by each open.
    OVERLAPPED waitOverlapped_{};
    DWORD waitSeen_ = 0;
    DWORD commMask_ = 0;
    bool gone_ = false;
};

}  // namespace lirandol
