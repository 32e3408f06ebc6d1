// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/PortProbe.h"

#include "common/ScopeExit.h"
#include "link/PortCommand.h"
#include "operations/ClosePortQuietly.h"
#include "operations/ReplyRecognition.h"

namespace lirandol {

Ending ProbeStep(TBComPort& port, Clock& clock, const std::string& name, const StopToken* stop,
                 const std::function<void()>& opened) {
    PortCommand(port, name, "INIT");
    if (opened) {
        opened();
    }
    const Ending waited = clock.SleepUnlessStopped(kProbeTime, stop);
    // A reply that came during the wait is handed over inside this close.
    PortCommand(port, name, "DONE");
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
    ProbeStep(port, clock, name, stop);
    return state.PortFound;
}

}  // namespace lirandol
