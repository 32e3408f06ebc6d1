// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/HandOverQueue.h"

#include <utility>

#include "common/ScopeExit.h"

namespace lirandol {

struct HandOverQueue::Pending {
    explicit Pending(Call c) : call(std::move(c)) {}
    Call call;
    bool finished = false;  // run or dropped; the poster may return
    bool ran = false;
};

// ForCurrentThread lives with each platform's backend (ThreadQueue.cpp): how a thread's own
// queue is kept, and freed when the thread ends, differs.

HandOverQueue::~HandOverQueue() {
    DropPending();
    // A poster woken by the drop still has to leave PostAndWait, which touches this queue.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return posters_ == 0; });
}

void HandOverQueue::SetWakeUp(std::function<void()> wakeUp) {
    std::lock_guard lock(mutex_);
    wakeUp_ = std::move(wakeUp);
}

bool HandOverQueue::PostAndWait(Call call) {
    auto pending = std::make_shared<Pending>(std::move(call));
    std::function<void()> wakeUp;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(pending);
        ++posters_;
        wakeUp = wakeUp_;
    }
    changed_.notify_all();
    if (wakeUp) {
        try {
            wakeUp();
        } catch (...) {
            // The owner still finds the call when it next processes its messages or closes.
        }
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pending->finished; });
    --posters_;
    // Notified under the lock: a destructor waiting for the last poster must not destroy the
    // condition while this call is still inside it.
    changed_.notify_all();
    return pending->ran;
}

void HandOverQueue::RunOne(const std::shared_ptr<Pending>& pending) {
    // The poster is released whether the call returns or throws.
    const ScopeExit release([this, &pending] {
        {
            std::lock_guard lock(mutex_);
            pending->finished = true;
            pending->ran = true;
        }
        changed_.notify_all();
    });
    pending->call();
}

void HandOverQueue::RunPending() {
    // Only what was posted before this call: an event thread that posts again at once must not
    // keep the owner here for ever.
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        count = pending_.size();
    }
    for (; count > 0; --count) {
        std::shared_ptr<Pending> next;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) {
                return;  // a call run above ran the rest itself
            }
            next = std::move(pending_.front());
            pending_.pop_front();
        }
        RunOne(next);
    }
}

void HandOverQueue::RunUntil(const std::function<bool()>& done) {
    for (;;) {
        std::unique_lock lock(mutex_);
        const std::uint64_t seen = notifications_;
        lock.unlock();
        if (done()) {
            return;
        }
        lock.lock();
        changed_.wait(lock, [&] { return !pending_.empty() || notifications_ != seen; });
        if (pending_.empty()) {
            continue;  // notified: check `done` again
        }
        std::shared_ptr<Pending> next = std::move(pending_.front());
        pending_.pop_front();
        lock.unlock();
        RunOne(next);
    }
}

bool HandOverQueue::WaitForPending(std::chrono::steady_clock::time_point deadline,
                                   const std::function<bool()>& done) {
    for (;;) {
        std::unique_lock lock(mutex_);
        const std::uint64_t seen = notifications_;
        lock.unlock();
        if (done()) {
            return HasPending();
        }
        lock.lock();
        if (!changed_.wait_until(lock, deadline,
                                 [&] { return !pending_.empty() || notifications_ != seen; })) {
            return false;  // the deadline, with nothing pending
        }
        if (!pending_.empty()) {
            return true;
        }
    }
}

void HandOverQueue::Notify() {
    {
        std::lock_guard lock(mutex_);
        ++notifications_;
    }
    changed_.notify_all();
}

void HandOverQueue::DropPending() {
    {
        std::lock_guard lock(mutex_);
        for (const auto& pending : pending_) {
            pending->finished = true;
        }
        pending_.clear();
    }
    changed_.notify_all();
}

bool HandOverQueue::HasPending() const {
    std::lock_guard lock(mutex_);
    return !pending_.empty();
}

}  // namespace lirandol
