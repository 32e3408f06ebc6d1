// Station mode's probes and runs, done by the batch workers of --all: each port with a port
// object of its own on a thread of its own.
#pragma once

#include "cli/StationLoop.h"

namespace lirandol::cli {

StationWork BatchStationWork();

}  // namespace lirandol::cli
