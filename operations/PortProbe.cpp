// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/PortProbe.h"

#include <algorithm>
#include <exception>

#include "common/ScopeExit.h"
#include "link/EComPort.h"
#include "link/HandOverQueue.h"
#include "link/PortCommand.h"
#include "operations/ClosePortQuietly.h"
#include "operations/ReplyRecognition.h"

namespace lirandol {

namespace {

// Once the line has brought bytes, how long their count must stay the same before they are
// handed to the receive handler, so that the handler reads the reply whole rather than the first
// of its bytes (a reply split over two reads is not recognised).
constexpr std::chrono::milliseconds kInputSettle{10};

// Waits for the reply: asleep until the port's event thread hands over what the line brought, a
// stop, or the end of the probe time; nothing wakes it in between. Bytes that came are handed
// over once their count has settled, and the wait ends as soon as they were the reply. Bytes
// still waiting at the end are handed over inside the close.
Ending WaitForReply(TBComPort& port, Clock& clock, const StopToken* stop,
                    const SearchState& state) {
    const Clock::TimePoint end = clock.Now() + kProbeTime;
    HandOverQueue& queue = port.Owner();
    const StopWake wake(stop, [&queue] { queue.Notify(); });
    const auto stopped = [stop] { return stop != nullptr && stop->Requested(); };
    for (;;) {
        if (!queue.WaitForPending(end, stopped)) {
            return stopped() ? Ending::Stopped : Ending::Completed;
        }
        for (int seen = port.InputCount();;) {
            const Clock::TimePoint now = clock.Now();
            if (now >= end) {
                return Ending::Completed;
            }
            const auto look = std::min<std::chrono::milliseconds>(
                kInputSettle, std::chrono::ceil<std::chrono::milliseconds>(end - now));
            if (clock.SleepUnlessStopped(look, stop) == Ending::Stopped) {
                return Ending::Stopped;
            }
            const int waiting = port.InputCount();
            if (waiting == seen) {
                break;
            }
            seen = waiting;
        }
        queue.RunPending();
        if (state.PortFound) {
            return Ending::Completed;
        }
    }
}

}  // namespace

Ending ProbeStep(TBComPort& port, Clock& clock, const std::string& name, const StopToken* stop,
                 const std::function<void()>& opened, const ProbeOptions& options) {
    PortCommand(port, name, "INIT");
    if (opened) {
        opened();
    }
    const Ending waited = options.endWhenFound != nullptr
                              ? WaitForReply(port, clock, stop, *options.endWhenFound)
                              : clock.SleepUnlessStopped(kProbeTime, stop);
    std::exception_ptr gone;
    if (options.reportGone) {
        try {
            port.CheckPresent();
        } catch (const EComPort&) {
            gone = std::current_exception();
        }
    }
    // A reply that came during the wait is handed over inside this close.
    PortCommand(port, name, "DONE");
    if (gone) {
        std::rethrow_exception(gone);
    }
    return waited;
}

bool ProbePort(TBComPort& port, Clock& clock, SearchState& state, const std::string& name,
               const StopToken* stop) {
    state.Forget();
    port.OnRxChar = [&state, &clock](TBComPort& sender, int count) {
        RecordReply(state, sender, clock, count);
    };
    const ScopeExit forgetHandler([&port] {
        ClosePortQuietly(port);
        port.OnRxChar = nullptr;
    });
    ProbeStep(port, clock, name, stop, {}, {.reportGone = true});
    return state.PortFound;
}

}  // namespace lirandol
