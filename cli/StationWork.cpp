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
                return StationRun{outcome.programmed, outcome.error, outcome.seconds,
                                  outcome.programmed ? static_cast<int>(kCoinDataFrameCount) : 0};
            }};
}

}  // namespace lirandol::cli
