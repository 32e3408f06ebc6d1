// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/StationWork.h"

#include "batch/Batch.h"

namespace lirandol {

// Each on the port's worker thread itself: a probe or a run takes no second thread.
StationWork BatchStationWork(const StopToken* stop, std::chrono::milliseconds openTimeout) {
    return {[stop, openTimeout](const std::string& port) {
                const ProbeOutcome outcome = ProbeOnThisThread(port, stop, nullptr, openTimeout);
                return StationProbe{outcome.found, outcome.failure};
            },
            [stop, openTimeout](const std::string& port) {
                const RunOutcome outcome =
                    ProgramOnThisThread(port, stop, nullptr, {}, openTimeout);
                return StationRun{outcome.state == RunOutcome::State::Programmed, outcome.failure,
                                  outcome.seconds, static_cast<int>(outcome.framesWritten),
                                  StoppedState(outcome.state)};
            }};
}

}  // namespace lirandol
