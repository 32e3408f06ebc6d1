// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/LineDrain.h"

#include <algorithm>

namespace lirandol {

namespace {

constexpr auto kMinDrainTick = std::chrono::milliseconds(1);
constexpr auto kMaxDrainTick = std::chrono::milliseconds(20);

}  // namespace

DrainClock::duration DrainTick(const LineSettings& settings, std::size_t queued) {
    return std::clamp<DrainClock::duration>(LineTime(settings, queued), kMinDrainTick,
                                            kMaxDrainTick);
}

DrainClock::time_point NextDrainLook(const LineSettings& settings, DrainClock::time_point now,
                                     std::size_t queued, DrainClock::time_point onTheLine,
                                     std::optional<DrainClock::time_point> deadline) {
    const DrainClock::time_point next = queued == 0 ? onTheLine : now + DrainTick(settings, queued);
    return deadline ? std::min(next, *deadline) : next;
}

}  // namespace lirandol
