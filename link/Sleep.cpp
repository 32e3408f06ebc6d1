// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/Sleep.h"

#include <thread>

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

namespace {

// How long before a deadline ReachDeadline stops sleeping and waits on the processor instead: a
// little more than a timer's usual wake-up latency on a machine with work to do.
constexpr auto kSpinBeforeDeadline = std::chrono::microseconds(100);

}  // namespace

void ReachDeadline(std::chrono::steady_clock::time_point deadline) {
    SleepUntilDeadline(deadline - kSpinBeforeDeadline);
    while (std::chrono::steady_clock::now() < deadline) {
        // Waiting on the processor for what is left.
    }
}

}  // namespace lirandol
