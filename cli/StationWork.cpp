#include "cli/StationWork.h"

#include "cli/Batch.h"

namespace lirandol::cli {

StationWork BatchStationWork(const StopToken* stop) {
    return {[stop](const std::string& port) {
                const ProbeOutcome outcome = ProbeAll({port}, stop).front();
                return StationProbe{outcome.found, outcome.error};
            },
            [stop](const std::string& port) {
                const RunOutcome outcome = ProgramAll({port}, nullptr, stop).front();
                const bool programmed = outcome.state == RunOutcome::State::Programmed;
                std::string error = outcome.error;
                if (outcome.state == RunOutcome::State::Interrupted ||
                    outcome.state == RunOutcome::State::NotReached) {
                    error = "Прошивка прервана: " + FramesWrittenText(outcome.framesWritten);
                }
                return StationRun{programmed, error, outcome.seconds,
                                  static_cast<int>(outcome.framesWritten)};
            }};
}

}  // namespace lirandol::cli
