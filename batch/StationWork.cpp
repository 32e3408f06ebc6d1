// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/StationWork.h"

namespace lirandol {

// Each on the port's worker thread itself: a probe or a run takes no second thread.
StationWork BatchStationWork(const StopToken* stop, PortRunProgress progress,
                             std::chrono::milliseconds openTimeout) {
    return {[stop, openTimeout](const std::string& port) {
                return ProbeOnThisThread(port, stop, nullptr, openTimeout);
            },
            [stop, progress = std::move(progress), openTimeout](const std::string& port) {
                RunProgress told;
                if (progress) {
                    told = [&progress, &port](std::size_t sent) { progress(port, sent); };
                }
                return ProgramOnThisThread(port, stop, nullptr, told, openTimeout);
            }};
}

}  // namespace lirandol
