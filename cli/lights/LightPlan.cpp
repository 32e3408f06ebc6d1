// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/lights/LightPlan.h"

namespace lirandol::cli {

namespace {

using Kind = StationEvent::Kind;
using std::chrono::milliseconds;

}  // namespace

// True for `count` whole periods from start. Green's 3 × (150 + 150) ms runs 900 ms. A default
// Blinks has count 0 and never runs.
bool LightPlan::Blinks::Running(Clock::time_point now) const {
    return now >= start && now - start < count * (on + off);
}

// Lit during the first `on` of each period. It is only asked while Running, so now - start is
// never negative here.
bool LightPlan::Blinks::Lit(Clock::time_point now) const {
    return (now - start) % (on + off) < on;
}

// With on = off = 150 ms: at 100 ms into a period the next edge is at 150 ms, and at 200 ms it is
// at the next period's start, 300 ms. Interrupted's off = 0 puts its only edge at the end of its
// single 1000 ms period.
LightPlan::Clock::time_point LightPlan::Blinks::NextEdge(Clock::time_point now) const {
    const auto period = on + off;
    const auto intoPeriod = (now - start) % period;
    const auto periodStart = now - intoPeriod;
    return intoPeriod < on ? periodStart + on : periodStart + period;
}

// A new blink replaces one of the same colour that is still running, and it starts over from now.
void LightPlan::Show(const StationEvent& event, Clock::time_point now) {
    switch (event.kind) {
        case Kind::Programming:
            programming_.insert(event.port);
            break;
        case Kind::Programmed:
            programming_.erase(event.port);
            failed_.erase(event.port);
            green_ = {now, 3, milliseconds(150), milliseconds(150)};
            break;
        case Kind::Failed:
            programming_.erase(event.port);
            // A failure without an alarm only ends the port's programming: no red blink, no held
            // red.
            if (event.alarm) {
                failed_.insert(event.port);
                red_ = {now, 5, milliseconds(80), milliseconds(80)};
            }
            break;
        case Kind::Silent:
            if (event.alarm) {
                red_ = {now, 2, milliseconds(500), milliseconds(500)};
            }
            break;
        case Kind::Interrupted:
            programming_.erase(event.port);
            red_ = {now, 1, milliseconds(1000), milliseconds(0)};
            break;
        case Kind::Unplugged:
            programming_.erase(event.port);
            failed_.erase(event.port);
            break;
        case Kind::Plugged:
        case Kind::Probing:
            break;
    }
}

LightLevels LightPlan::At(Clock::time_point now) const {
    LightLevels levels;
    // A running blink overrides the steady light. Once it ends, the sets decide again.
    levels.green = green_.Running(now) ? green_.Lit(now) : !programming_.empty();
    levels.red = red_.Running(now) ? red_.Lit(now) : !failed_.empty();
    return levels;
}

std::optional<LightPlan::Clock::time_point> LightPlan::NextChange(Clock::time_point now) const {
    std::optional<Clock::time_point> next;
    // Only running blinks give edges. The last edge of a blink is its end, so the caller looks
    // again just when the steady light comes back.
    for (const Blinks* blinks : {&green_, &red_}) {
        if (blinks->Running(now)) {
            const Clock::time_point edge = blinks->NextEdge(now);
            if (!next || edge < *next) {
                next = edge;
            }
        }
    }
    return next;
}

}  // namespace lirandol::cli
