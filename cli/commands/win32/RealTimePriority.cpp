// SPDX-License-Identifier: GPL-3.0-or-later
// Windows has no station service and no real-time policy for a program's threads: --realtime is
// taken and answered with the normal priority, said in one line.
#include "cli/commands/RealTimePriority.h"

namespace lirandol::cli {

RealTimePriority RequestRealTimePriority() {
    return {false,
            "lirandol-cli: приоритет реального времени (--realtime) есть только в Linux, станция "
            "работает с обычным приоритетом"};
}

}  // namespace lirandol::cli
