// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/RepeatedSignal.h"

namespace lirandol {

RepeatedSignal::Meaning RepeatedSignal::Take(std::chrono::steady_clock::time_point at) {
    std::lock_guard lock(mutex_);
    if (!first_) {
        first_ = at;
        return Meaning::First;
    }
    // Counted from the first, not from the last: signals that keep coming still end it.
    return at - *first_ < kMoment ? Meaning::SameMoment : Meaning::Again;
}

}  // namespace lirandol
