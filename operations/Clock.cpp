// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/Clock.h"

#include "link/Sleep.h"

namespace lirandol {

void SystemClock::Sleep(std::chrono::milliseconds duration) {
    SleepAtLeast(duration);
}

Clock::TimePoint SystemClock::Now() {
    return std::chrono::steady_clock::now();
}

void SystemClock::SleepUntil(TimePoint deadline) {
    ReachDeadline(deadline);
}

// Without a token it sleeps the whole duration and always reports Completed; with one, the
// deadline is fixed from now before the single wait.
Ending SystemClock::SleepUnlessStopped(std::chrono::milliseconds duration, const StopToken* stop) {
    if (stop == nullptr) {
        SleepAtLeast(duration);
        return Ending::Completed;
    }
    // True from WaitUntil means the stop came first, which is reported as Stopped.
    const bool stopped = stop->WaitUntil(std::chrono::steady_clock::now() + duration);
    return stopped ? Ending::Stopped : Ending::Completed;
}

}  // namespace lirandol
