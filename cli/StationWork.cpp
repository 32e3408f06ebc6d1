// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StationWork.h"

#include "cli/Batch.h"

namespace lirandol::cli {

// Each on the station's worker thread itself: a probe or a run takes no second thread.
StationWork BatchStationWork(const StopToken* stop) {
    // The probe's outcome is narrowed to what the station loop needs: whether an acceptor
    // answered, the error text, and the kind of trouble that decides a retry.
    return {[stop](const std::string& port) {
                const ProbeOutcome outcome = ProbeOnThisThread(port, stop);
                return StationProbe{outcome.found, outcome.error, outcome.trouble};
            },
            [stop](const std::string& port) {
                const RunOutcome outcome = ProgramOnThisThread(port, stop);
                const bool programmed = outcome.state == RunOutcome::State::Programmed;
                // A run stopped partway and one never reached both count as interrupted, and their
                // error text becomes how many frames were written.
                const bool interrupted = outcome.state == RunOutcome::State::Interrupted ||
                                         outcome.state == RunOutcome::State::NotReached;
                return StationRun{
                    programmed,
                    interrupted ? InterruptedText(outcome.framesWritten) : outcome.error,
                    outcome.seconds,
                    static_cast<int>(outcome.framesWritten),
                    interrupted,
                    outcome.trouble};
            }};
}

}  // namespace lirandol::cli
