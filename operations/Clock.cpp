// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/Clock.h"

#include <algorithm>
#include <thread>

#include "link/Sleep.h"

namespace lirandol {

Ending Clock::SleepUnlessStopped(std::chrono::milliseconds duration, const StopToken* stop) {
    if (stop == nullptr) {
        Sleep(duration);
        return Ending::Completed;
    }
    for (std::chrono::milliseconds left = duration; left > std::chrono::milliseconds::zero();) {
        if (stop->Requested()) {
            return Ending::Stopped;
        }
        const std::chrono::milliseconds slice = std::min(left, kStopCheckInterval);
        Sleep(slice);
        left -= slice;
    }
    return Ending::Completed;
}

void SystemClock::Sleep(std::chrono::milliseconds duration) {
    SleepAtLeast(duration);
}

Clock::TimePoint SystemClock::Now() {
    return std::chrono::steady_clock::now();
}

void SystemClock::SleepUntil(TimePoint deadline) {
    ReachDeadline(deadline);
}

Ending SystemClock::SleepUnlessStopped(std::chrono::milliseconds duration, const StopToken* stop) {
    if (stop == nullptr) {
        SleepAtLeast(duration);
        return Ending::Completed;
    }
    using Steady = std::chrono::steady_clock;
    const Steady::time_point deadline = Steady::now() + duration;
    for (Steady::time_point now = Steady::now(); now < deadline; now = Steady::now()) {
        if (stop->Requested()) {
            return Ending::Stopped;
        }
        std::this_thread::sleep_for(std::min<Steady::duration>(deadline - now, kStopCheckInterval));
    }
    return Ending::Completed;
}

}  // namespace lirandol
