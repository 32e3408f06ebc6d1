// SPDX-License-Identifier: GPL-3.0-or-later
// Station mode's probes and runs, done as the batch workers of --all do theirs: each attempt with
// a port object of its own, on the worker of that port.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "batch/Batch.h"
#include "batch/StationLoop.h"
#include "operations/StopToken.h"

namespace lirandol {

// Called on a run's worker thread with the frames the line has taken so far on `port`.
using PortRunProgress = std::function<void(const std::string& port, std::size_t sent)>;

// `stop` (Ctrl+C) cuts a probe's wait short and ends a run before its next frame; `progress`, when
// given, is told each run's frames as they go; an open that takes longer than `openTimeout` fails
// with OpenTimedOut.
StationWork BatchStationWork(const StopToken* stop = nullptr, PortRunProgress progress = {},
                             std::chrono::milliseconds openTimeout = kDefaultOpenTimeout);

}  // namespace lirandol
