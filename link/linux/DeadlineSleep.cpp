// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/prctl.h>
#include <time.h>

#include <cerrno>
#include <chrono>

#include "link/Sleep.h"

namespace lirandol {

void SleepUntilDeadline(std::chrono::steady_clock::time_point deadline) {
    // The kernel may let a timer of an ordinary thread fire up to its slack late (50 us by
    // default) to group wake-ups; a run waits three times a frame, and each of those waits would
    // take the slack from the device's time. The calling thread's timers get the least slack.
    thread_local const bool precise = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    static_cast<void>(precise);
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
