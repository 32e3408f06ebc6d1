// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/OutcomeJson.h"

#include "cli/records/JsonLines.h"
#include "cli/records/OutcomeText.h"

namespace lirandol::cli {

namespace {

using State = RunOutcome::State;

// Turns a run's state into its event name; a value outside the four cases also gives "error".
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

void AddErrorFields(nlohmann::json& object, const PortFailure& failure) {
    object["error"] = FailureText(failure);
    const std::optional<PortErrorKind> kind = failure.ErrorKind();
    // "kind" and "os_error" are always set, as JSON null when the failure has no port error kind
    // or its error_code is zero, so a reader can count on both keys.
    object["kind"] = kind ? nlohmann::json(std::string(PortErrorKindName(*kind))) : nullptr;
    const std::error_code code = failure.OsCode();
    object["os_error"] = code ? nlohmann::json(code.value()) : nullptr;
}

nlohmann::json CommandErrorJson(const PortFailure& failure) {
    nlohmann::json object = JsonEvent("error");
    AddErrorFields(object, failure);
    return object;
}

nlohmann::json ProbeJson(const ProbeOutcome& outcome) {
    nlohmann::json object = JsonEvent("probe", outcome.port);
    object["found"] = outcome.found;
    // Error fields only when the probe holds a failure; a clean probe carries just "found".
    if (outcome.failure) {
        AddErrorFields(object, outcome.failure);
    }
    return object;
}

nlohmann::json RunJson(const RunOutcome& outcome) {
    nlohmann::json object = JsonEvent(RunKind(outcome.state), outcome.port);
    object["frames_written"] = outcome.framesWritten;
    object["replies"] = outcome.replies;
    object["seconds"] = JsonSeconds(outcome.seconds);
    // Only a Failed run gets the error fields; the other states are told by the event name alone.
    if (outcome.state == State::Failed) {
        AddErrorFields(object, outcome.failure);
    }
    return object;
}

JournalEntry JournalEntryOf(const RunOutcome& outcome, const std::string& hardwareId) {
    // The success flag is true only for Programmed; the frame and reply counts are narrowed to
    // int, and the result column takes RunResultText's wording.
    return {outcome.port,
            hardwareId,
            outcome.state == State::Programmed,
            RunResultText(outcome),
            static_cast<int>(outcome.framesWritten),
            outcome.seconds,
            static_cast<int>(outcome.replies)};
}

nlohmann::json SummaryJson(const std::string& command, int exitStatus) {
    nlohmann::json object = JsonEvent("summary");
    object["command"] = command;
    object["exit"] = exitStatus;
    return object;
}

}  // namespace lirandol::cli
