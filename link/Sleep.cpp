// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/Sleep.h"

#include <thread>

#include "link/WakeLateness.h"

namespace lirandol {

void SleepAtLeast(std::chrono::milliseconds duration) {
    // sleep_for may return early (a signal, a coarse timer); the pauses of the search and the
    // programming run are counted from the device's point of view, so they must never be short.
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < deadline;
         now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(deadline - now);
    }
}

void ReachDeadline(std::chrono::steady_clock::time_point deadline) {
    // Each thread measures its own wake-ups: a port's worker and the window's thread may be
    // woken quite differently.
    thread_local WakeLateness lateness;
    const auto wakeAt = deadline - lateness.Spin();
    if (std::chrono::steady_clock::now() < wakeAt) {
        SleepUntilDeadline(wakeAt);
        lateness.Note(std::chrono::steady_clock::now() - wakeAt);
    }
    while (std::chrono::steady_clock::now() < deadline) {
        // Waiting on the processor for what is left.
    }
}

}  // namespace lirandol
