// One probe of one port, with a port object of its own: what a search does to each port, for
// probing many ports at once, each on its own thread.
#pragma once

#include <chrono>
#include <string>

#include "link/TBComPort.h"
#include "operations/Clock.h"
#include "operations/StopToken.h"

namespace lirandol {

// How long each probed port stays open for the acceptor to answer.
inline constexpr std::chrono::milliseconds kProbeTime{1000};

// Opens `name` with the acceptor's settings, waits kProbeTime, closes it, and says whether a
// reply frame arrived meanwhile. Uses and then clears the port's OnRxChar. An error of the port
// object passes to the caller, with the port closed. A stop cuts the wait short; the port is
// closed as usual, and a reply that came before is still seen.
bool ProbePort(TBComPort& port, Clock& clock, const std::string& name,
               const StopToken* stop = nullptr);

}  // namespace lirandol
