// SPDX-License-Identifier: GPL-3.0-or-later
// The lowest SCHED_FIFO priority is above every normal thread, which is all the frames need, and
// below the kernel's own real-time threads and any other real-time program the board runs.
#include "cli/commands/RealTimePriority.h"

#include <sched.h>

#include <cerrno>

#include "common/SystemErrorText.h"

namespace lirandol::cli {

RealTimePriority RequestRealTimePriority() {
    sched_param priority{};
    priority.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
    // Not SCHED_RESET_ON_FORK: the kernel resets the threads this one starts as well, and those
    // are the station's.
    if (::sched_setscheduler(0, SCHED_FIFO, &priority) == 0) {
        return {true,
                "lirandol-cli: станция работает с приоритетом реального времени (SCHED_FIFO " +
                    std::to_string(priority.sched_priority) + ")"};
    }
    const int error = errno;
    return {false, "lirandol-cli: приоритет реального времени не дан (" + SystemErrorText(error) +
                       "), станция работает с обычным приоритетом"};
}

}  // namespace lirandol::cli
