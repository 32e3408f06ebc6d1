// SPDX-License-Identifier: GPL-3.0-or-later
// The port search: opens each listed port for one second and stops at the first one on which the
// acceptor sends its reply frame.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "link/TBComPort.h"
#include "operations/Clock.h"
#include "operations/MainView.h"
#include "operations/PortProbe.h"
#include "operations/SearchState.h"
#include "operations/StopToken.h"

namespace lirandol {

// Where the search gets its port names: GetComPortList by default; a fixed list for --ports.
using PortListSource = std::function<void(std::vector<std::string>&)>;

struct SearchContext {
    MainView& view;
    TBComPort& eu2ComPort;
    Clock& clock;
    SearchState& state;               // the owner's of eu2ComPort, read by the run that follows
    PortListSource ports;             // empty: GetComPortList
    const StopToken* stop = nullptr;  // none: the search cannot be stopped
    ProbeOptions probe{};             // none: each port waits its whole probe time
};

// The "Найти порт" button. Errors of the link pass to the caller, after the buttons are set right.
// A stop ends it before the next port, or cuts a probe's wait short and closes that port as
// usual; it then returns Stopped, unless the port just closed answered, and leaves the label at
// the last port tried.
Ending FindPortButtonClick(SearchContext& context);

// The receive handler of eu2ComPort, recording a reply in `state`.
void eu2ComPortRxChar(MainView& view, Clock& clock, SearchState& state, TBComPort& Sender,
                      int Count);

}  // namespace lirandol
