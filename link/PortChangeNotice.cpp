// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/PortChangeNotice.h"

namespace lirandol {

void PortChangeNotice::Notify() {
    {
        std::lock_guard lock(mutex_);
        changed_ = true;
    }
    cv_.notify_all();
}

void PortChangeNotice::Wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    cv_.notify_all();
}

PortChangeSignal::Outcome PortChangeNotice::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [this] { return changed_ || woken_; });
    // A wake and a change together: the wake first, the change stays for the next wait.
    if (woken_) {
        woken_ = false;
        return Outcome::Woken;
    }
    if (changed_) {
        changed_ = false;
        return Outcome::Changed;
    }
    return Outcome::TimedOut;
}

}  // namespace lirandol
