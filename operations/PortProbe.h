// SPDX-License-Identifier: GPL-3.0-or-later
// One probe of one port: open it, wait for the acceptor to answer, close it. The search walks its
// ports with it; a batch probes many ports at once with it, each with a port object of its own on
// a thread of its own.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "link/TBComPort.h"
#include "operations/Clock.h"
#include "operations/SearchState.h"
#include "operations/StopToken.h"

namespace lirandol {

// How long each probed port stays open for the acceptor to answer.
inline constexpr std::chrono::milliseconds kProbeTime{1000};

// What a probe does beyond the window's: the window waits the whole probe time and takes a port
// whose device went during the wait for a silent one.
struct ProbeOptions {
    // When given, the wait lets the port's notifications run as the reply comes and ends as soon
    // as this state has found the port; otherwise the reply is handled inside the close.
    const SearchState* endWhenFound = nullptr;
    // A device that went during the wait (an adapter pulled out) is its read error, raised once
    // the port is closed, rather than a silent port.
    bool reportGone = false;
};

// Opens `name` with the acceptor's settings, runs `opened` (when given) once the port is open,
// waits kProbeTime and closes the port. A reply that came during the wait reaches the port's
// OnRxChar inside that close, so that it has been handled when this returns. A stop cuts the wait
// short; the port is closed as usual. Returns how the wait ended. An error passes to the caller,
// with the port as the failed step left it.
Ending ProbeStep(TBComPort& port, Clock& clock, const std::string& name, const StopToken* stop,
                 const std::function<void()>& opened = {}, const ProbeOptions& options = {});

// The probe step on a port object of its own: uses and then clears the port's OnRxChar, which
// records a reply in `state` (cleared first), and says whether one arrived. A device that went
// during the probe is its error. An error passes to the caller, with the port closed. A reply that
// came before a stop is still seen.
bool ProbePort(TBComPort& port, Clock& clock, SearchState& state, const std::string& name,
               const StopToken* stop = nullptr);

}  // namespace lirandol
