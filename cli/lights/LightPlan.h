// SPDX-License-Identifier: GPL-3.0-or-later
// What the station's two status lights show, worked out from its events: green on while an
// acceptor is programmed, three short green blinks when one is programmed, two slow red blinks
// when a port just plugged has no acceptor answering, one long red blink when a run is
// interrupted, and on a failure quick red blinks and then red on until that port's acceptor is
// unplugged (or programmed after all). Pure: the times come from the caller.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "batch/Station.h"

namespace lirandol::cli {

struct LightLevels {
    bool green = false;
    bool red = false;
    bool operator==(const LightLevels&) const = default;
};

class LightPlan {
  public:
    using Clock = std::chrono::steady_clock;

    void Show(const StationEvent& event, Clock::time_point now);
    LightLevels At(Clock::time_point now) const;
    // When At() next changes, none while only steady lights remain.
    std::optional<Clock::time_point> NextChange(Clock::time_point now) const;

  private:
    struct Blinks {
        Clock::time_point start;
        int count = 0;
        std::chrono::milliseconds on{0};
        std::chrono::milliseconds off{0};

        bool Running(Clock::time_point now) const;
        bool Lit(Clock::time_point now) const;
        Clock::time_point NextEdge(Clock::time_point now) const;
    };

    std::set<std::string> programming_;  // ports with a run going on
    std::set<std::string> failed_;       // ports whose failure still holds the red light
    Blinks green_;
    Blinks red_;
};

}  // namespace lirandol::cli
