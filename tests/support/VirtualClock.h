// SPDX-License-Identifier: GPL-3.0-or-later
// A clock whose sleeps take no real time: each one is recorded, and a test may act inside it
// (make bytes arrive while the owner "sleeps", as a device would) or make its wake-up late.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "operations/Clock.h"

namespace lirandol::test {

class VirtualClock final : public Clock {
  public:
    void Sleep(std::chrono::milliseconds duration) override {
        sleeps.push_back(duration);
        if (duringSleep) {
            duringSleep(duration);
        }
        now += duration;
    }

    TimePoint Now() override { return TimePoint(now); }

    // Virtual time passes only in sleeps, so a stop can come only inside one: the wait sleeps in
    // slices of kStopLookInterval and looks at the token between them.
    Ending SleepUnlessStopped(std::chrono::milliseconds duration, const StopToken* stop) override {
        if (stop == nullptr) {
            Sleep(duration);
            return Ending::Completed;
        }
        for (std::chrono::milliseconds left = duration; left > std::chrono::milliseconds::zero();) {
            if (stop->Requested()) {
                return Ending::Stopped;
            }
            const std::chrono::milliseconds slice = std::min(left, kStopLookInterval);
            Sleep(slice);
            left -= slice;
        }
        return Ending::Completed;
    }

    // Recorded in `deadlines`; a deadline still ahead is also a sleep of what is left of it (in
    // `sleeps`, whole milliseconds as the pauses are), and wakes `lateness` after it. One that
    // has passed returns at once, as a real one does.
    void SleepUntil(TimePoint deadline) override {
        deadlines.push_back(deadline);
        const std::chrono::nanoseconds left = deadline - Now();
        if (left <= std::chrono::nanoseconds::zero()) {
            return;
        }
        const auto asked = std::chrono::ceil<std::chrono::milliseconds>(left);
        sleeps.push_back(asked);
        if (duringSleep) {
            duringSleep(asked);
        }
        now = std::max(now, deadline.time_since_epoch()) +
              (lateness ? lateness(asked) : std::chrono::nanoseconds::zero());
    }

    static constexpr std::chrono::milliseconds kStopLookInterval{10};

    std::chrono::nanoseconds now{0};
    std::vector<std::chrono::milliseconds> sleeps;
    std::vector<TimePoint> deadlines;
    std::function<void(std::chrono::milliseconds)> duringSleep;
    // How late a wake-up from SleepUntil comes, by the sleep it ends (none: on time).
    std::function<std::chrono::nanoseconds(std::chrono::milliseconds asked)> lateness;
};

}  // namespace lirandol::test
