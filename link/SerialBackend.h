// SPDX-License-Identifier: GPL-3.0-or-later
// What the serial port object needs from an operating system: one implementation per platform
// (link/linux/, link/win32/), and scripted ones in tests. Every failing call raises EComPort with
// the message of the step that failed and the OS error code beside it.
//
// Threads: WaitEvents runs on the port object's event thread while the owner thread makes the
// other calls; CancelWait may be called from any thread. All other calls come from the owner.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "link/BusyCheckRound.h"
#include "link/ComSettings.h"
#include "link/OpenWait.h"

namespace lirandol {

// Line events, as a bit set.
enum LineEvent : unsigned {
    kEventRxChar = 1U << 0,    // characters received
    kEventTxEmpty = 1U << 1,   // transmit buffer empty
    kEventCts = 1U << 2,       // CTS changed
    kEventDsr = 1U << 3,       // DSR changed
    kEventRlsd = 1U << 4,      // carrier detect changed
    kEventBreak = 1U << 5,     // break received
    kEventError = 1U << 6,     // framing, overrun or parity error
    kEventRing = 1U << 7,      // ring indicator
    kEventRx80Full = 1U << 8,  // input buffer 80 % full
};
using LineEvents = unsigned;
inline constexpr LineEvents kAllLineEvents = 0x1FFU;

// A remark on how the device is being driven, for whoever traces the port (--trace); told on the
// owner thread.
using NoteSink = std::function<void(const std::string&)>;

class SerialBackend {
  public:
    virtual ~SerialBackend() = default;

    // Where the backend's remarks go (none: nowhere). By value: the backends that keep it take
    // it over.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    virtual void SetNoteSink(NoteSink /*sink*/) {}

    // Opens the named port for reading and writing, exclusively. NotFound, OwnTerminal, Busy,
    // PermissionDenied, OpenTimedOut past the limit of SetOpenWait, or SetupComm for any other
    // failure; on failure it holds nothing. A successful open also ends an earlier CancelWait.
    virtual void OpenDevice(std::string_view portName) = 0;
    // Opens from now on take what other programs hold from `round`'s one look (null: each open
    // looks for itself). A backend whose system tells at the open itself ignores it.
    // By value: the backends that keep the round take it over.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    virtual void JoinBusyCheckRound(std::shared_ptr<BusyCheckRound> /*round*/) {}
    // How the opens from now on wait for the system's open call (link/OpenWait.h): a limit, past
    // which the open fails with OpenTimedOut, and what the owner does while an open is slow. A
    // backend whose open never waits for a device ignores it. By value, as the round above.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    virtual void SetOpenWait(OpenWait /*wait*/) {}
    // Each of these three releases nothing on failure; the port object does that.
    virtual void SetBufferSizes(int inSize, int outSize) = 0;  // SetupComm
    // Also raises DTR and RTS, which then stay on until SetDtr/SetRts(false) at close: the port
    // object makes no separate call for them at open. A line without modem lines (a
    // pseudo-terminal) is no error.
    virtual void ApplyLineSettings(const LineSettings& settings) = 0;  // SetCommState
    virtual void ApplyTimeouts(const SystemTimeouts& timeouts) = 0;    // SetCommTimeouts

    // A line without modem lines (a pseudo-terminal, a driver that cannot set them) is no error,
    // nor is dropping the lines of a device that has gone.
    virtual void SetDtr(bool on) = 0;  // EscapeCommFunction
    virtual void SetRts(bool on) = 0;  // EscapeCommFunction

    // Close, first of all: waits, bounded by the write timeout, until the output the writes
    // reported as sent has left the system's output queue, so that the close's purge discards
    // none of it. Returns 0 once it has left, otherwise the OS error code of why it did not
    // (ETIME on Linux when the time ran out); the close then still discards it and ends, and
    // reports a write error with that code. Never throws.
    virtual int DrainOutput() noexcept = 0;

    // Discards the bytes waiting in the chosen buffers (PurgeComm).
    virtual void ClearBuffers(bool input, bool output) = 0;
    // Aborts any read or write still under way (PurgeComm).
    virtual void AbortPendingIo() = 0;

    // Writes and waits until the bytes are on the line or the write timeout has passed; returns
    // the count written (less when the timeout cut it short; all of it when the device went after
    // the system took the whole write). Write on failure.
    virtual std::size_t Write(std::span<const std::uint8_t> bytes) = 0;
    // When the line took the bytes of the last Write, on the steady clock: the end of their line
    // time, counted from the look that first found the output queue empty (LineDrainWatch). Pauses
    // after a frame count from here rather than from when Write returned, which is later by however
    // late its own wake-up came. Empty before the first write, after one that gave up before its
    // bytes were on the line, and where the backend cannot tell; the caller then counts from when
    // Write returned.
    virtual std::optional<std::chrono::steady_clock::time_point> LastWriteOnTheLine() const {
        return std::nullopt;
    }
    // Returns at once with the bytes already received, up to the size of `into`. Read on failure.
    virtual std::size_t Read(std::span<std::uint8_t> into) = 0;
    // Received bytes not yet read.
    virtual std::size_t InputCount() = 0;
    // Raises the error a read would raise once the device has gone (a USB adapter pulled out,
    // the far end of a pseudo-terminal closed); does nothing while it is there, and reads
    // nothing. A backend that cannot tell without reading does nothing.
    virtual void CheckPresent() {}

    // Owner, at the end of an open, before the event thread starts: makes the device report
    // `mask`'s line events to WaitEvents. A driver that refuses some of them may leave fewer
    // watched, but never fewer than received characters and line errors; when even those are
    // refused, SetupComm with the system's code. Releases nothing on failure.
    virtual void WatchEvents(LineEvents mask) = 0;
    // Event thread: blocks until one of `mask`'s events happens or CancelWait is called, without
    // spinning; returns the events seen, or 0 once cancelled. Only the events WatchEvents set up
    // are seen. Read on failure.
    virtual LineEvents WaitEvents(LineEvents mask) = 0;
    // Any thread: makes the current and every later WaitEvents return 0 until the next open.
    // Must not fail (a close waits for the event thread to see it); errors are not raised.
    virtual void CancelWait() = 0;

    // Releases the device. Never fails. The port object calls it once per successful OpenDevice,
    // once the event thread is done with the backend.
    virtual void CloseDevice() noexcept = 0;
};

// The backend of the platform the program runs on.
std::unique_ptr<SerialBackend> CreatePlatformBackend();

}  // namespace lirandol
