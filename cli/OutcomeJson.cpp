// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/OutcomeJson.h"

#include "cli/records/JsonLines.h"

namespace lirandol::cli {

namespace {

using State = RunOutcome::State;

// Maps each run state to the event name written in JSON; the trailing return covers a value
// outside the enum and treats it as an error.
const char* RunKind(State state) {
    switch (state) {
        case State::Programmed:
            return "programmed";
        case State::Interrupted:
            return "interrupted";
        case State::NotReached:
            return "not_reached";
        case State::Failed:
            return "error";
    }
    return "error";
}

}  // namespace

nlohmann::json ProbeJson(const ProbeOutcome& outcome) {
    nlohmann::json object = JsonEvent("probe", outcome.port);
    object["found"] = outcome.found;
    // The error key appears only when the probe reported one, so a port that simply did not answer
    // carries only found: false.
    if (!outcome.error.empty()) {
        object["error"] = outcome.error;
    }
    return object;
}

nlohmann::json RunJson(const RunOutcome& outcome) {
    nlohmann::json object = JsonEvent(RunKind(outcome.state), outcome.port);
    object["frames"] = outcome.framesWritten;
    object["seconds"] = JsonSeconds(outcome.seconds);
    // Only failed runs carry an error; an interrupted run's progress shows in its frames count
    // alone.
    if (outcome.state == State::Failed) {
        object["error"] = outcome.error;
    }
    return object;
}

JournalEntry JournalEntryOf(const RunOutcome& outcome, const std::string& hardwareId) {
    JournalEntry entry{outcome.port,
                       hardwareId,
                       outcome.state == State::Programmed,
                       outcome.error,
                       static_cast<int>(outcome.framesWritten),
                       outcome.seconds};
    // For runs stopped partway or never reached, the journal's error column holds how many frames
    // were written instead of the outcome's error text.
    if (outcome.state == State::Interrupted || outcome.state == State::NotReached) {
        entry.error = InterruptedText(outcome.framesWritten);
    }
    return entry;
}

nlohmann::json SummaryJson(const std::string& command, int exitStatus) {
    nlohmann::json object = JsonEvent("summary");
    object["command"] = command;
    object["exit"] = exitStatus;
    return object;
}

}  // namespace lirandol::cli
