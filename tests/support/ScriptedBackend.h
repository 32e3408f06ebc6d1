// SPDX-License-Identifier: GPL-3.0-or-later
// A serial line whose far end a test scripts, and the backend the port object sees it through.
//
// The test keeps the ScriptedLine; the port object owns a ScriptedBackend on it, so the record
// survives the port object. Everything is deterministic once the test orders its steps: bytes and
// line events arrive only when the test says so, failures happen on the call the test names, and
// the record lists the owner thread's calls in the order they were made.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/EComPort.h"
#include "link/SerialBackend.h"
#include "tests/support/ForwardingBackend.h"

namespace lirandol::test {

enum class BackendOp {
    OpenDevice,
    SetBufferSizes,
    ApplyLineSettings,
    ApplyTimeouts,
    SetDtr,
    SetRts,
    ClearBuffers,
    AbortPendingIo,
    Write,
    Read,
    InputCount,
    WatchEvents,
    WaitEvents,
};

class ScriptedLine {
  public:
    using Bytes = std::vector<std::uint8_t>;

    // --- Script -------------------------------------------------------------------------------

    // The `nth` call of `op` from now on (1: the next one) raises EComPort(error, osError), once.
    void FailOn(BackendOp op, ComError error, int nth = 1, int osError = 0);

    // Bytes land in the input buffer without a line event.
    void Arrive(std::span<const std::uint8_t> bytes);
    // Bytes land in the input buffer and a received-characters event is raised.
    void Receive(std::span<const std::uint8_t> bytes);
    // Raises line events. Like the system's event mask, events not yet taken by WaitEvents add up
    // into one set.
    void RaiseEvents(LineEvents events);

    // From now on the system's open call takes `delay`: bounded by the port object's OpenWait,
    // it runs on a thread of its own (link/OpenWait.h), as the platform backends' opens do.
    void SetOpenDelay(std::chrono::milliseconds delay);

    // From now on each write puts nothing on the line: it waits out the write timeout (written
    // total multiplier per byte plus constant, as applied at open) and returns 0.
    void SetLineNeverDrains(bool neverDrains);
    // From now on the output a close waits for never leaves in time: DrainOutput returns
    // `osError` (0: it leaves again).
    void SetOutputStuck(int osError);
    // How a write timeout passes: default at once (a test with a virtual clock advances it here).
    void SetWriteTimeoutWait(std::function<void(std::chrono::milliseconds)> wait);
    // What LastWriteOnTheLine reports after each write (default: nothing, as a backend that
    // cannot tell).
    void SetOnTheLine(std::function<std::optional<std::chrono::steady_clock::time_point>()> moment);
    // The device's answer to each completed write: the bytes returned arrive as by Receive.
    void SetAnswer(std::function<Bytes(std::span<const std::uint8_t> written)> answer);
    // Runs on the calling thread after each call of `op` has had its effect (also when it fails,
    // before raising), without the line's lock, so it may script the line further. WaitEvents
    // runs it only when it fails.
    void After(BackendOp op, std::function<void()> hook);

    // --- Record -------------------------------------------------------------------------------

    // The owner thread's calls in order, one text each (WatchEvents, the event thread's own
    // set-up, and WaitEvents, CancelWait and InputCount, whose timing the event thread decides,
    // are left out):
    //   "OpenDevice COM3", "SetBufferSizes 2048 2048", "ApplyLineSettings 9600 8 N 1",
    //   "ApplyTimeouts 4294967295 0 0 100 1000", "SetDtr 0", "SetRts 0", "ClearBuffers 1 1",
    //   "AbortPendingIo", "Write 82 00 55 D2 A9", "Write 82 00 55 D2 A9 -> 0 after 1500 ms",
    //   "Read 5 -> 2", "CloseDevice". A call that failed ends in " failed". DrainOutput is left
    //   out too: a close makes it first, before "SetDtr 0", whatever it returns.
    std::vector<std::string> Log() const;
    // The bytes of every completed write, one entry per write.
    std::vector<Bytes> Writes() const;

    bool DeviceHeld() const;
    bool Dtr() const;
    bool Rts() const;
    std::size_t InputWaiting() const;
    // Events raised and not yet taken by WaitEvents.
    LineEvents EventsWaiting() const;

    // --- Backend side (ScriptedBackend) ---------------------------------------------------------

    void SetOpenWait(OpenWait wait);
    void OpenDevice(std::string_view portName);
    void SetBufferSizes(int inSize, int outSize);
    void ApplyLineSettings(const LineSettings& settings);
    void ApplyTimeouts(const SystemTimeouts& timeouts);
    void SetDtr(bool on);
    void SetRts(bool on);
    void ClearBuffers(bool input, bool output);
    // 0, or the code SetOutputStuck gave.
    int DrainOutput() noexcept;
    void AbortPendingIo();
    std::size_t Write(std::span<const std::uint8_t> bytes);
    std::optional<std::chrono::steady_clock::time_point> LastWriteOnTheLine() const;
    std::size_t Read(std::span<std::uint8_t> into);
    std::size_t InputCount();
    // Only the events of its mask are reported from then on (all until the first call).
    void WatchEvents(LineEvents mask);
    LineEvents WaitEvents(LineEvents mask);
    void CancelWait();
    void CloseDevice() noexcept;

  private:
    struct Failure {
        BackendOp op;
        ComError error;
        int remaining;
        int osError;
    };

    template <typename Effect>
    auto Call(BackendOp op, std::string entry, Effect effect);
    // Under the lock: the failure scripted for this call of `op`, if one is due.
    std::optional<EComPort> TakeFailure(BackendOp op);
    void RunHook(BackendOp op);

    mutable std::mutex mutex_;
    std::condition_variable eventsChanged_;
    std::vector<Failure> failures_;
    std::map<BackendOp, std::function<void()>> hooks_;
    std::function<void(std::chrono::milliseconds)> timeoutWait_;
    std::function<Bytes(std::span<const std::uint8_t>)> answer_;
    std::function<std::optional<std::chrono::steady_clock::time_point>()> onTheLine_;
    bool neverDrains_ = false;
    int outputStuck_ = 0;
    std::chrono::milliseconds openDelay_{0};
    OpenWait openWait_;

    std::vector<std::string> log_;
    std::vector<Bytes> writes_;
    Bytes input_;
    LineEvents events_ = 0;
    LineEvents watched_ = kAllLineEvents;
    bool cancelled_ = false;
    bool held_ = false;
    bool dtr_ = false;
    bool rts_ = false;
    SystemTimeouts timeouts_{};
};

// The port object's view of a ScriptedLine.
class ScriptedBackend final : public ForwardingBackend<std::shared_ptr<ScriptedLine>> {
  public:
    using ForwardingBackend::ForwardingBackend;
};

}  // namespace lirandol::test
