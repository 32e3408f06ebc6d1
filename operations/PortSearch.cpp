// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/PortSearch.h"

#include <chrono>
#include <memory>

#include "common/ScopeExit.h"
#include "link/BusyCheckRound.h"
#include "link/ComPortList.h"
#include "operations/ClosePortQuietly.h"
#include "operations/PortProbe.h"
#include "operations/ReplyRecognition.h"
#include "operations/SlowOpen.h"

namespace lirandol {

Ending FindPortButtonClick(SearchContext& context) {
    MainView& view = context.view;
    SearchState& state = context.state;
    view.SetFindPortEnabled(false);
    // A run must not start in the middle of a search, nor on a port the search did not find.
    view.SetProgEnabled(false);
    state.Forget();
    state.SearchInProgress = true;

    // The ports of one search share one look at what other programs hold.
    context.eu2ComPort.JoinBusyCheckRound(std::make_shared<BusyCheckRound>());
    bool completed = false;
    const ScopeExit restoreButtons([&] {
        context.eu2ComPort.JoinBusyCheckRound(nullptr);
        state.SearchInProgress = false;
        if (!completed) {
            // A port left open by a failed step would otherwise be probed again, under another
            // name, by the next search.
            ClosePortQuietly(context.eu2ComPort);
        }
        view.SetProgEnabled(state.PortFound);
        view.SetFindPortEnabled(true);
    });

    std::vector<std::string> ports;
    if (context.ports) {
        context.ports(ports);
    } else {
        GetComPortList(ports);
    }

    Ending ending = Ending::Completed;
    for (const std::string& name : ports) {
        if (context.stop != nullptr && context.stop->Requested()) {
            ending = Ending::Stopped;
            break;
        }
        // The label names the port once it is open, and repaints before the wait; a reply that
        // came during the wait has reached eu2ComPortRxChar when the step returns. While an open
        // is slow the label says which port is being opened, and keeps saying so when that open
        // fails and ends the search.
        const SlowOpenNotice notice(context.eu2ComPort, view, name, false);
        const Ending waited = ProbeStep(
            context.eu2ComPort, context.clock, name, context.stop,
            [&view, &name] {
                view.SetPortLabelText(name);
                view.ProcessMessages();
            },
            context.probe);
        if (state.PortFound) {
            view.SetPortLabelText(view.PortLabelText() + "...Ok");
            break;
        }
        if (waited == Ending::Stopped) {
            ending = Ending::Stopped;
            break;
        }
    }

    // A stopped search has not tried every port: "Не найден" would say more than it knows.
    if (!state.PortFound && ending == Ending::Completed) {
        view.SetPortLabelText("Не найден");
    }
    completed = true;
    return ending;
}

void eu2ComPortRxChar(MainView& view, Clock& clock, SearchState& state, TBComPort& Sender,
                      int Count) {
    if (!RecordReply(state, Sender, clock, Count)) {
        return;
    }
    view.SetPortLabelText(state.FoundPortName);
    if (!state.SearchInProgress) {
        view.SetProgEnabled(true);
    }
}

}  // namespace lirandol
