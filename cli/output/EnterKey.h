// SPDX-License-Identifier: GPL-3.0-or-later
// Enter in station mode: each line read from standard input arms every idle port again.
#pragma once

#include <memory>

#include "batch/StationLoop.h"

namespace lirandol::cli {

// Reads standard input on a thread of its own until it ends. The thread is left to the end of
// the process (a read of the terminal cannot be called off), so it keeps `control` alive itself.
void RearmOnEnter(std::shared_ptr<StationControl> control);

}  // namespace lirandol::cli
