// SPDX-License-Identifier: GPL-3.0-or-later
// What `find` and `program` tell with --json and into the journal, from the outcomes of their
// probes and runs.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "batch/Batch.h"
#include "cli/records/Journal.h"

namespace lirandol::cli {

// The error fields of an event: "error" (the text, as the journal has it), "kind" (the stable
// name of PortErrorKindName, null for an error of no port's kind) and "os_error" (the operating
// system's code, null when the error carries none).
void AddErrorFields(nlohmann::json& object, const PortFailure& failure);

// {"event":"error"} with the error fields: an error that ended the command before or beside any
// port's work (the watch of ports, the signals' thread), where no port's object tells it.
nlohmann::json CommandErrorJson(const PortFailure& failure);

// {"event":"probe","port":...,"found":true|false} with the error fields where the probe failed.
nlohmann::json ProbeJson(const ProbeOutcome& outcome);

// {"event":"programmed"|"interrupted"|"not_reached"|"error","port":...,"frames":N,"seconds":S}
// with the error fields where one ended it.
nlohmann::json RunJson(const RunOutcome& outcome);

// The result as the journal records it: "прошит", the error, or how far an interrupted run got.
JournalEntry JournalEntryOf(const RunOutcome& outcome, const std::string& hardwareId);

// {"event":"summary","command":...,"exit":N}: the closing object of every command.
nlohmann::json SummaryJson(const std::string& command, int exitStatus);

}  // namespace lirandol::cli
