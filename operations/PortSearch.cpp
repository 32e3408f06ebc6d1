#include "operations/PortSearch.h"

#include <chrono>

#include "common/ScopeExit.h"
#include "link/ComPortList.h"
#include "link/PortCommand.h"
#include "operations/ClosePortQuietly.h"
#include "operations/PortProbe.h"
#include "operations/ReplyRecognition.h"
#include "operations/SearchState.h"

namespace lirandol {

bool PortFound = false;
std::string FoundPortName;
bool SearchInProgress = false;

Ending FindPortButtonClick(SearchContext& context) {
    MainView& view = context.view;
    view.SetFindPortEnabled(false);
    // A run must not start in the middle of a search, nor on a port the search did not find.
    view.SetProgEnabled(false);
    PortFound = false;
    FoundPortName.clear();
    SearchInProgress = true;

    bool completed = false;
    const ScopeExit restoreButtons([&] {
        SearchInProgress = false;
        if (!completed) {
            // A port left open by a failed step would otherwise be probed again, under another
            // name, by the next search.
            ClosePortQuietly(context.eu2ComPort);
        }
        view.SetProgEnabled(PortFound);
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
        PortCommand(context.eu2ComPort, name, "INIT");
        view.SetPortLabelText(name);
        view.ProcessMessages();
        const Ending waited = context.clock.SleepUnlessStopped(kProbeTime, context.stop);
        // A reply that came during the wait is handed to eu2ComPortRxChar inside this close.
        PortCommand(context.eu2ComPort, name, "DONE");
        if (PortFound) {
            view.SetPortLabelText(view.PortLabelText() + "...Ok");
            break;
        }
        if (waited == Ending::Stopped) {
            ending = Ending::Stopped;
            break;
        }
    }

    // A stopped search has not tried every port: "Не найден" would say more than it knows.
    if (!PortFound && ending == Ending::Completed) {
        view.SetPortLabelText("Не найден");
    }
    completed = true;
    return ending;
}

void eu2ComPortRxChar(MainView& view, Clock& clock, TBComPort& Sender, int Count) {
    const bool reply = ReadAndFindReply(Sender, clock, Count);
    if (PortFound || !reply) {
        return;
    }
    PortFound = true;
    FoundPortName = Sender.Port();
    view.SetPortLabelText(FoundPortName);
    if (!SearchInProgress) {
        view.SetProgEnabled(true);
    }
}

}  // namespace lirandol
