#include "cli/StationWork.h"

#include "cli/Batch.h"
#include "protocol/CoinDataFrames.h"

namespace lirandol::cli {

StationWork BatchStationWork() {
    return {[](const std::string& port) {
                const ProbeOutcome outcome = ProbeAll({port}).front();
                return StationProbe{outcome.found, outcome.error};
            },
            [](const std::string& port) {
                const RunOutcome outcome = ProgramAll({port}, nullptr).front();
                const bool programmed = outcome.state == RunOutcome::State::Programmed;
                return StationRun{programmed, outcome.error, outcome.seconds,
                                  static_cast<int>(outcome.framesWritten)};
            }};
}

}  // namespace lirandol::cli
