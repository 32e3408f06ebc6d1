// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/BellRinger.h"

#include <system_error>
#include <utility>

namespace lirandol::cli {

BellRinger::BellRinger(std::function<void()> ring, WaitUntil waitUntil)
    : ring_(std::move(ring)), waitUntil_(std::move(waitUntil)) {
    if (!waitUntil_) {
        waitUntil_ = [](TimePoint moment) { std::this_thread::sleep_until(moment); };
    }
}

BellRinger::~BellRinger() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void BellRinger::Ring(int bells) {
    if (bells <= 0) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        waiting_ += bells;
        changed_.notify_all();
        if (thread_.joinable()) {
            return;
        }
        try {
            thread_ = std::thread([this] { RingOnItsThread(); });
            return;
        } catch (const std::system_error&) {
            waiting_ = 0;  // no thread to spare: the bells are heard as one rather than not at all
        }
    }
    ring_();
}

void BellRinger::RingOut() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ == 0 && !ringing_; });
}

void BellRinger::RingOnItsThread() {
    // The first bell rings at once; each later one a gap after the one before it.
    TimePoint next = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return waiting_ > 0 || ending_; });
        if (waiting_ == 0) {
            return;  // ending, with every bell rung
        }
        --waiting_;
        ringing_ = true;
        lock.unlock();
        waitUntil_(next);
        ring_();
        next = std::chrono::steady_clock::now() + kGap;
        lock.lock();
        ringing_ = false;
        changed_.notify_all();
    }
}

}  // namespace lirandol::cli
