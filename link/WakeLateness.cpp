// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/WakeLateness.h"

#include <algorithm>

namespace lirandol {

WakeLateness::Duration WakeLateness::Spin() const {
    return std::clamp(recent_ + recent_ / 2, kShortestSpin, kLongestSpin);
}

void WakeLateness::Note(Duration late) {
    // Kept within the most, so that one stall forgets as fast as a late wake-up within reach.
    const Duration seen = std::clamp(late, Duration::zero(), kLongestSpin);
    recent_ = std::max(seen, recent_ - recent_ / 16);
}

}  // namespace lirandol
