// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/PortProbe.h"

#include <algorithm>
#include <exception>

#include "common/ScopeExit.h"
#include "link/EComPort.h"
#include "link/PortCommand.h"
#include "operations/ClosePortQuietly.h"
#include "operations/ReplyRecognition.h"

namespace lirandol {

namespace {

// How often a wait that ends at the reply looks at the input. Bytes are handed to the receive
// handler only once their count has not grown for one look, so that the handler reads the reply
// whole rather than the first of its bytes (a reply split over two reads is not recognised).
constexpr std::chrono::milliseconds kInputLook{10};

Ending WaitForReply(TBComPort& port, Clock& clock, const StopToken* stop,
                    const SearchState& state) {
    const Clock::TimePoint end = clock.Now() + kProbeTime;
    int seen = 0;
    for (Clock::TimePoint now = clock.Now(); now < end; now = clock.Now()) {
        if (stop != nullptr && stop->Requested()) {
            return Ending::Stopped;
        }
        clock.SleepUntil(std::min(now + kInputLook, end));
        const int waiting = port.InputCount();
        if (waiting > 0 && waiting == seen) {
            port.Owner().RunPending();
            if (state.PortFound) {
                break;
            }
        }
        seen = waiting;
    }
    return Ending::Completed;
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
