// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/BusyCheckRound.h"

namespace lirandol {

const BusyCheckRound::Devices& BusyCheckRound::HeldDevices(const std::function<Devices()>& look) {
    std::lock_guard lock(mutex_);
    if (!looked_) {
        devices_ = look();
        looked_ = true;
    }
    // The reference stays valid after the lock is released, because devices_ is written only while
    // looked_ is still false.
    return devices_;
}

}  // namespace lirandol
