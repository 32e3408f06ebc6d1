// SPDX-License-Identifier: GPL-3.0-or-later
// program --watch --realtime: the station's threads at a real-time policy, so that its frames
// leave on time on a small board busy with other work. Granted where the system allows it (root,
// CAP_SYS_NICE, or a real-time priority limit such as the service's LimitRTPRIO=1); where not,
// the station runs at the normal policy, and the line says so in the log.
#pragma once

#include <string>

namespace lirandol::cli {

struct RealTimePriority {
    bool granted = false;
    std::string text;  // the line for standard error (the service's log), in Russian
};

// Puts the calling thread, and the threads it starts afterwards, at SCHED_FIFO's lowest priority.
// Call it before the station's threads start.
RealTimePriority RequestRealTimePriority();

}  // namespace lirandol::cli
