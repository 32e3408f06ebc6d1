// SPDX-License-Identifier: GPL-3.0-or-later
// What `find` and `program` tell with --json and into the journal, from the outcomes of their
// probes and runs.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "cli/Batch.h"
#include "cli/records/Journal.h"

namespace lirandol::cli {

// {"event":"probe","port":...,"found":true|false} with "error" where the probe failed.
nlohmann::json ProbeJson(const ProbeOutcome& outcome);

// {"event":"programmed"|"interrupted"|"not_reached"|"error","port":...,"frames":N,"seconds":S}
// with "error" where one ended it.
nlohmann::json RunJson(const RunOutcome& outcome);

// The result as the journal records it: "прошит", the error, or how far an interrupted run got.
JournalEntry JournalEntryOf(const RunOutcome& outcome, const std::string& hardwareId);

// {"event":"summary","command":...,"exit":N}
nlohmann::json SummaryJson(const std::string& command, int exitStatus);

}  // namespace lirandol::cli
