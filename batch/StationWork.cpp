// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/StationWork.h"

namespace lirandol {

StationProbe StationProbeOnThisThread(const std::string& port, const StopToken* stop,
                                      std::chrono::milliseconds openTimeout) {
    const ProbeOutcome outcome = ProbeOnThisThread(port, stop, nullptr, openTimeout);
    return StationProbe{outcome.found, outcome.failure};
}

StationRun StationRunOnThisThread(const std::string& port, const StopToken* stop,
                                  const RunProgress& progress,
                                  std::chrono::milliseconds openTimeout) {
    const RunOutcome outcome = ProgramOnThisThread(port, stop, nullptr, progress, openTimeout);
    return StationRun{outcome.state == RunOutcome::State::Programmed,
                      outcome.failure,
                      outcome.seconds,
                      static_cast<int>(outcome.framesWritten),
                      StoppedState(outcome.state),
                      static_cast<int>(outcome.replies)};
}

// Each on the port's worker thread itself: a probe or a run takes no second thread.
StationWork BatchStationWork(const StopToken* stop, PortRunProgress progress,
                             std::chrono::milliseconds openTimeout) {
    return {[stop, openTimeout](const std::string& port) {
                return StationProbeOnThisThread(port, stop, openTimeout);
            },
            [stop, progress = std::move(progress), openTimeout](const std::string& port) {
                RunProgress told;
                if (progress) {
                    told = [&progress, &port](std::size_t sent) { progress(port, sent); };
                }
                return StationRunOnThisThread(port, stop, told, openTimeout);
            }};
}

}  // namespace lirandol
