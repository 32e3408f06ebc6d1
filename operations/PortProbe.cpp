#include "operations/PortProbe.h"

#include "common/ScopeExit.h"
#include "link/PortCommand.h"
#include "operations/ClosePortQuietly.h"
#include "operations/ReplyRecognition.h"

namespace lirandol {

bool ProbePort(TBComPort& port, Clock& clock, const std::string& name, const StopToken* stop) {
    bool found = false;
    port.OnRxChar = [&found, &clock](TBComPort& sender, int count) {
        if (ReadAndFindReply(sender, clock, count)) {
            found = true;
        }
    };
    const ScopeExit forgetHandler([&port] {
        ClosePortQuietly(port);
        port.OnRxChar = nullptr;
    });
    PortCommand(port, name, "INIT");
    clock.SleepUnlessStopped(kProbeTime, stop);
    // A reply that came during the wait is handed over inside this close.
    PortCommand(port, name, "DONE");
    return found;
}

}  // namespace lirandol
