// SPDX-License-Identifier: GPL-3.0-or-later
// Station mode's probes and runs, done as the batch workers of --all do theirs: each attempt with
// a port object of its own, on the worker of that port.
#pragma once

#include <chrono>

#include "batch/Batch.h"
#include "batch/StationLoop.h"
#include "operations/StopToken.h"

namespace lirandol {

// `stop` (Ctrl+C) cuts a probe's wait short and ends a run before its next frame; an open that
// takes longer than `openTimeout` fails with OpenTimedOut.
StationWork BatchStationWork(const StopToken* stop = nullptr,
                             std::chrono::milliseconds openTimeout = kDefaultOpenTimeout);

}  // namespace lirandol
