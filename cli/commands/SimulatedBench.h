// SPDX-License-Identifier: GPL-3.0-or-later
// program --watch --simulate: virtual acceptors that are plugged in and pulled out on their own,
// as on a workbench, so that station mode can be seen working without hardware.
//
// Every two seconds, while fewer than two are plugged in, one more is plugged in. Most answer
// and are pulled out a second and a half after their image is written; every third stays silent
// and is pulled out after three seconds; every fourth is pulled out in the middle of its run.
#pragma once

#include <memory>

#include "link/PortWatcher.h"

namespace lirandol::cli {

class SimulatedBench {
  public:
    SimulatedBench();
    ~SimulatedBench();
    SimulatedBench(const SimulatedBench&) = delete;
    SimulatedBench& operator=(const SimulatedBench&) = delete;

    // A watcher of the bench's ports; the bench must outlive it (its lister reads the bench).
    std::unique_ptr<PortWatcher> Watcher();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lirandol::cli
