// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/StopToken.h"

namespace lirandol {

void StopToken::Request() noexcept {
    // Under the lock, so that a wait that has just found no request is asleep before it is woken
    // and never misses it, and so that a waiter that returns (and may end the token's owner) has
    // been woken already.
    std::lock_guard lock(mutex_);
    requested_.store(true, std::memory_order_release);
    changed_.notify_all();
}

bool StopToken::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return Requested(); });
}

}  // namespace lirandol
