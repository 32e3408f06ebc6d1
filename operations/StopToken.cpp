// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/StopToken.h"

#include <algorithm>
#include <utility>

namespace lirandol {

void StopToken::Request() noexcept {
    // Under the lock, so that a wait that has just found no request is asleep before it is woken
    // and never misses it, and so that a waiter that returns (and may end the token's owner) has
    // been woken already.
    std::lock_guard lock(mutex_);
    requested_.store(true, std::memory_order_release);
    changed_.notify_all();
    for (const std::function<void()>* wake : wakes_) {
        (*wake)();
    }
}

bool StopToken::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return Requested(); });
}

StopWake::StopWake(const StopToken* token, std::function<void()> wake)
    : token_(token), wake_(std::move(wake)) {
    if (token_ != nullptr) {
        std::lock_guard lock(token_->mutex_);
        token_->wakes_.push_back(&wake_);
    }
}

StopWake::~StopWake() {
    if (token_ != nullptr) {
        // Under the lock: once this returns, no Request is calling `wake` any more.
        std::lock_guard lock(token_->mutex_);
        std::erase(token_->wakes_, &wake_);
    }
}

}  // namespace lirandol
