// SPDX-License-Identifier: GPL-3.0-or-later
// What a station run reports, kept for the test: every event in order, and a wait for the one
// the test expects next.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "batch/StationLoop.h"

namespace lirandol {

class StationRecorder {
  public:
    // `patience`: how long WaitFor waits for an event before it gives up.
    explicit StationRecorder(std::chrono::milliseconds patience) : patience_(patience) {}

    // The station's report, on the station's thread.
    void operator()(const StationEvent& event, const StationCounts&) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }

    // Whether `port` has had `kind` at least `times` times, waiting for it if not yet.
    bool WaitFor(StationEvent::Kind kind, const std::string& port, int times = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience_, [&] {
            return std::count_if(events_.begin(), events_.end(), [&](const StationEvent& e) {
                       return e.kind == kind && e.port == port;
                   }) >= times;
        });
    }

    std::vector<StationEvent> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    const std::chrono::milliseconds patience_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<StationEvent> events_;
};

}  // namespace lirandol
