// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ScriptedBackend.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace lirandol::test {

namespace {

std::string Flag(bool on) {
    return on ? "1" : "0";
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char digits[4];
        // Each byte becomes a space and two upper-case hex digits, so {0x02, 0xAB} gives " 02 AB";
        // four chars leave room for the NUL.
        std::snprintf(digits, sizeof digits, " %02X", static_cast<unsigned>(byte));
        text += digits;
    }
    return text;
}

char ParityLetter(TParity parity) {
    switch (parity) {
        case TParity::paNone:
            return 'N';
        case TParity::paOdd:
            return 'O';
        case TParity::paEven:
            return 'E';
        case TParity::paMark:
            return 'M';
        case TParity::paSpace:
            return 'S';
    }
    // Reached only for a value outside the enum's named ones.
    return '?';
}

const char* StopBitsText(TStopBits stopBits) {
    switch (stopBits) {
        case TStopBits::sb1:
            return "1";
        case TStopBits::sb1_5:
            return "1.5";
        case TStopBits::sb2:
            return "2";
    }
    return "?";
}

}  // namespace

// One scripted call: takes a due failure, applies `effect` under the lock (it may complete the
// log entry), logs, then runs the test's hook without the lock and raises the failure if any.
template <typename Effect>
auto ScriptedLine::Call(BackendOp op, std::string entry, Effect effect) {
    // Checked before `effect`, so a failing call changes no state; its entry ends in " failed",
    // and the hook still runs before the throw.
    std::unique_lock lock(mutex_);
    std::optional<EComPort> failure = TakeFailure(op);
    if (failure) {
        log_.push_back(entry + " failed");
        lock.unlock();
        RunHook(op);
        throw *failure;
    }
    // Call returns whatever `effect` returns; `entry` is passed by reference so the effect can
    // append its result, such as " -> 3", before it is logged.
    if constexpr (std::is_void_v<decltype(effect(entry))>) {
        effect(entry);
        log_.push_back(std::move(entry));
        lock.unlock();
        // The hook runs without the lock, so it may call back into the line, for example Arrive,
        // without deadlock.
        RunHook(op);
    } else {
        auto result = effect(entry);
        log_.push_back(std::move(entry));
        lock.unlock();
        RunHook(op);
        return result;
    }
}

// Needs mutex_ held. Each matching entry is counted down until one reaches zero; that one is
// removed and returned, and later entries are left untouched on this call. With one entry of nth
// 3, the first two calls pass and the third fails.
std::optional<EComPort> ScriptedLine::TakeFailure(BackendOp op) {
    std::optional<EComPort> due;
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        if (it->op == op && --it->remaining == 0) {
            due.emplace(it->error, it->osError);
            failures_.erase(it);
            break;
        }
    }
    return due;
}

void ScriptedLine::RunHook(BackendOp op) {
    // The hook is copied under the lock and run after it is released, so the hook may use the line
    // and After may replace it meanwhile.
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        if (auto it = hooks_.find(op); it != hooks_.end()) {
            hook = it->second;
        }
    }
    if (hook) {
        hook();
    }
}

// `nth` counts this op's calls from now on: 1 fails the next one.
void ScriptedLine::FailOn(BackendOp op, ComError error, int nth, int osError) {
    std::lock_guard lock(mutex_);
    failures_.push_back({op, error, nth, osError});
}

void ScriptedLine::Arrive(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    // Bytes only: no event is raised and no waiter is woken, unlike Receive.
    input_.insert(input_.end(), bytes.begin(), bytes.end());
}

void ScriptedLine::Receive(std::span<const std::uint8_t> bytes) {
    {
        std::lock_guard lock(mutex_);
        input_.insert(input_.end(), bytes.begin(), bytes.end());
        // The RxChar event lets a WaitEvents blocked on it return; the notify comes after the lock
        // is released.
        events_ |= kEventRxChar;
    }
    eventsChanged_.notify_all();
}

void ScriptedLine::RaiseEvents(LineEvents events) {
    {
        std::lock_guard lock(mutex_);
        // Events pile up until a WaitEvents whose mask covers them takes them.
        events_ |= events;
    }
    eventsChanged_.notify_all();
}

void ScriptedLine::SetOpenDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    openDelay_ = delay;
}

void ScriptedLine::SetOpenWait(OpenWait wait) {
    std::lock_guard lock(mutex_);
    openWait_ = std::move(wait);
}

void ScriptedLine::SetLineNeverDrains(bool neverDrains) {
    std::lock_guard lock(mutex_);
    neverDrains_ = neverDrains;
}

void ScriptedLine::SetWriteTimeoutWait(std::function<void(std::chrono::milliseconds)> wait) {
    std::lock_guard lock(mutex_);
    timeoutWait_ = std::move(wait);
}

void ScriptedLine::SetOnTheLine(
    std::function<std::optional<std::chrono::steady_clock::time_point>()> moment) {
    std::lock_guard lock(mutex_);
    onTheLine_ = std::move(moment);
}

std::optional<std::chrono::steady_clock::time_point> ScriptedLine::LastWriteOnTheLine() const {
    std::function<std::optional<std::chrono::steady_clock::time_point>()> moment;
    {
        std::lock_guard lock(mutex_);
        moment = onTheLine_;
    }
    // No moment is reported when the test has set none.
    return moment ? moment() : std::nullopt;
}

void ScriptedLine::SetAnswer(std::function<Bytes(std::span<const std::uint8_t>)> answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

void ScriptedLine::After(BackendOp op, std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    // One hook per op; a later call replaces the earlier one.
    hooks_[op] = std::move(hook);
}

std::vector<std::string> ScriptedLine::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<ScriptedLine::Bytes> ScriptedLine::Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

bool ScriptedLine::DeviceHeld() const {
    std::lock_guard lock(mutex_);
    return held_;
}

bool ScriptedLine::Dtr() const {
    std::lock_guard lock(mutex_);
    return dtr_;
}

bool ScriptedLine::Rts() const {
    std::lock_guard lock(mutex_);
    return rts_;
}

std::size_t ScriptedLine::InputWaiting() const {
    std::lock_guard lock(mutex_);
    return input_.size();
}

LineEvents ScriptedLine::EventsWaiting() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void ScriptedLine::OpenDevice(std::string_view portName) {
    std::chrono::milliseconds delay{0};
    OpenWait wait;
    {
        std::lock_guard lock(mutex_);
        delay = openDelay_;
        // Copied under the lock, so the open runs unlocked with the values it started with.
        wait = openWait_;
    }
    if (delay.count() > 0) {
        // Opens nothing of its own: the line is held below, once the call has returned.
        OpenWithin(
            "scripted:" + std::string(portName), wait,
            [delay] {
                std::this_thread::sleep_for(delay);
                return SystemOpen{};
            },
            [](std::intptr_t) {});
    }
    Call(BackendOp::OpenDevice, "OpenDevice " + std::string(portName), [this](std::string&) {
        held_ = true;
        // Clears a cancel left from an earlier session, which would otherwise make the next
        // WaitEvents return at once.
        cancelled_ = false;
    });
}

void ScriptedLine::SetBufferSizes(int inSize, int outSize) {
    Call(BackendOp::SetBufferSizes,
         "SetBufferSizes " + std::to_string(inSize) + " " + std::to_string(outSize),
         [](std::string&) {});
}

void ScriptedLine::ApplyLineSettings(const LineSettings& settings) {
    // Logged as, for example, "ApplyLineSettings 9600 8 N 1".
    std::string entry = "ApplyLineSettings " + std::to_string(settings.baudRate) + " " +
                        std::to_string(settings.dataBits) + " " + ParityLetter(settings.parity) +
                        " " + StopBitsText(settings.stopBits);
    // Like the platform backends, the line settings raise DTR and RTS.
    Call(BackendOp::ApplyLineSettings, std::move(entry), [this](std::string&) {
        dtr_ = true;
        rts_ = true;
    });
}

void ScriptedLine::ApplyTimeouts(const SystemTimeouts& timeouts) {
    std::string entry = "ApplyTimeouts " + std::to_string(timeouts.readInterval) + " " +
                        std::to_string(timeouts.readTotalMultiplier) + " " +
                        std::to_string(timeouts.readTotalConstant) + " " +
                        std::to_string(timeouts.writeTotalMultiplier) + " " +
                        std::to_string(timeouts.writeTotalConstant);
    // Stored so that a never-draining Write can compute its time limit from them.
    Call(BackendOp::ApplyTimeouts, std::move(entry),
         [this, timeouts](std::string&) { timeouts_ = timeouts; });
}

void ScriptedLine::SetDtr(bool on) {
    Call(BackendOp::SetDtr, "SetDtr " + Flag(on), [this, on](std::string&) { dtr_ = on; });
}

void ScriptedLine::SetRts(bool on) {
    Call(BackendOp::SetRts, "SetRts " + Flag(on), [this, on](std::string&) { rts_ = on; });
}

void ScriptedLine::ClearBuffers(bool input, bool output) {
    // Appended one by one: "literal" + a temporary string trips a false -Wrestrict in GCC 12's
    // optimised builds.
    std::string call = "ClearBuffers ";
    call += Flag(input);
    call += ' ';
    call += Flag(output);
    // Only input is held here; the output flag is just logged, and writes_ keeps its record.
    Call(BackendOp::ClearBuffers, call, [this, input](std::string&) {
        if (input) {
            input_.clear();
        }
    });
}

void ScriptedLine::SetOutputStuck(int osError) {
    std::lock_guard lock(mutex_);
    outputStuck_ = osError;
}

int ScriptedLine::DrainOutput() noexcept {
    std::lock_guard lock(mutex_);
    // Returns what SetOutputStuck set, outside Call: nothing is logged and FailOn has no effect on
    // it.
    return outputStuck_;
}

void ScriptedLine::AbortPendingIo() {
    Call(BackendOp::AbortPendingIo, "AbortPendingIo", [](std::string&) {});
}

std::size_t ScriptedLine::Write(std::span<const std::uint8_t> bytes) {
    struct Outcome {
        std::size_t written;
        std::chrono::milliseconds timedOut;
        std::function<void(std::chrono::milliseconds)> wait;
        std::function<Bytes(std::span<const std::uint8_t>)> answer;
    };
    Outcome outcome = Call(BackendOp::Write, "Write" + HexBytes(bytes), [&](std::string& entry) {
        if (neverDrains_) {
            // Time limit is multiplier times byte count plus constant, in 64 bits: multiplier 10,
            // 5 bytes and constant 100 give 150 ms, logged as "-> 0 after 150 ms"; nothing is
            // added to writes_.
            const std::uint64_t limit =
                std::uint64_t{timeouts_.writeTotalMultiplier} * bytes.size() +
                timeouts_.writeTotalConstant;
            entry += " -> 0 after " + std::to_string(limit) + " ms";
            return Outcome{0, std::chrono::milliseconds(limit), timeoutWait_, nullptr};
        }
        writes_.emplace_back(bytes.begin(), bytes.end());
        return Outcome{bytes.size(), std::chrono::milliseconds(0), nullptr, answer_};
    });
    // The wait and the answer run after Call has released the lock; the wait receives the time a
    // real write would have taken, and a non-empty reply arrives through Receive.
    if (outcome.wait) {
        outcome.wait(outcome.timedOut);
    }
    if (outcome.answer) {
        const Bytes reply = outcome.answer(bytes);
        if (!reply.empty()) {
            Receive(reply);
        }
    }
    return outcome.written;
}

std::size_t ScriptedLine::Read(std::span<std::uint8_t> into) {
    return Call(BackendOp::Read, "Read " + std::to_string(into.size()), [&](std::string& entry) {
        // Takes at most into.size() bytes from the front and never blocks: empty input returns 0
        // and logs "Read 64 -> 0".
        const std::size_t count = std::min(into.size(), input_.size());
        std::copy_n(input_.begin(), count, into.begin());
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(count));
        entry += " -> " + std::to_string(count);
        return count;
    });
}

std::size_t ScriptedLine::InputCount() {
    std::unique_lock lock(mutex_);
    // Neither logged nor hooked; a scripted failure is the only thing that can come of it.
    if (std::optional<EComPort> failure = TakeFailure(BackendOp::InputCount)) {
        throw *failure;
    }
    return input_.size();
}

void ScriptedLine::WatchEvents(LineEvents mask) {
    std::lock_guard lock(mutex_);
    if (std::optional<EComPort> failure = TakeFailure(BackendOp::WatchEvents)) {
        throw *failure;
    }
    // Not logged; the mask limits what later WaitEvents calls may take.
    watched_ = mask;
}

LineEvents ScriptedLine::WaitEvents(LineEvents asked) {
    std::unique_lock lock(mutex_);
    if (std::optional<EComPort> failure = TakeFailure(BackendOp::WaitEvents)) {
        lock.unlock();
        RunHook(BackendOp::WaitEvents);
        throw *failure;
    }
    // With a mask of 0, only a cancel ends the wait.
    const LineEvents mask = asked & watched_;
    eventsChanged_.wait(lock, [&] { return cancelled_ || (events_ & mask) != 0; });
    if (cancelled_) {
        // cancelled_ stays set until the next OpenDevice, so every later wait returns 0 at once
        // and pending events stay.
        return 0;
    }
    const LineEvents taken = events_ & mask;
    // Only the events taken are cleared: with RxChar and another event waiting and only RxChar
    // asked for, the other one stays.
    events_ &= ~mask;
    return taken;
}

void ScriptedLine::CancelWait() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    eventsChanged_.notify_all();
}

void ScriptedLine::CloseDevice() noexcept {
    std::lock_guard lock(mutex_);
    // Not through Call, being noexcept: FailOn and hooks do not apply. The log and writes_ survive
    // the close.
    log_.emplace_back("CloseDevice");
    held_ = false;
    dtr_ = false;
    rts_ = false;
    // What the driver held goes with the device.
    input_.clear();
    events_ = 0;
}

}  // namespace lirandol::test
