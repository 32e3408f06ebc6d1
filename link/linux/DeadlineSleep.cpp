// SPDX-License-Identifier: GPL-3.0-or-later
#include <time.h>

#include <cerrno>
#include <chrono>

#include "link/Sleep.h"

namespace lirandol {

void SleepUntilDeadline(std::chrono::steady_clock::time_point deadline) {
    // The steady clock is CLOCK_MONOTONIC here; TIMER_ABSTIME makes the kernel wake the thread at
    // the deadline itself, whatever time a signal or the scheduler took from it before.
    const auto since = deadline.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    timespec at{};
    at.tv_sec = static_cast<time_t>(seconds.count());
    at.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    while (std::chrono::steady_clock::now() < deadline) {
        const int result = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        if (result != 0 && result != EINTR) {
            return;  // cannot happen with a valid time; the loop must not spin on it
        }
    }
}

}  // namespace lirandol
