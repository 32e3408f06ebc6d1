// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bench/AdapterLookup.h"

#include <system_error>
#include <utility>

namespace lirandol {

AdapterLookup::AdapterLookup(
    std::function<std::string(const std::string& port)> of,
    std::function<void(const std::string& port, const std::string& adapter)> found)
    : of_(std::move(of)), found_(std::move(found)) {}

AdapterLookup::~AdapterLookup() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    // The thread wakes and drains every question still waiting, and it returns only once it finds
    // ending_ set with an empty queue.
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void AdapterLookup::Ask(const std::string& port) {
    {
        std::lock_guard lock(mutex_);
        asked_.push_back(port);
        // A thread that failed to start leaves thread_ unjoinable, so each later Ask tries again.
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { AnswerOnItsThread(); });
            } catch (const std::system_error&) {
                // The question is taken back out so that it is answered below on this thread
                // instead, and Finish does not wait for it forever.
                asked_.pop_back();
            }
        }
        if (thread_.joinable()) {
            changed_.notify_all();
            return;
        }
    }
    Answer(port);  // no thread to be had: better late words than none
}

void AdapterLookup::Finish() {
    std::unique_lock lock(mutex_);
    // Waiting on answering_ as well covers the question the thread has taken off asked_ but not
    // yet answered.
    changed_.wait(lock, [this] { return asked_.empty() && !answering_; });
}

void AdapterLookup::Answer(const std::string& port) {
    const std::string adapter = of_(port);
    if (!adapter.empty()) {
        found_(port, adapter);
    }
}

void AdapterLookup::AnswerOnItsThread() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return ending_ || !asked_.empty(); });
        if (asked_.empty()) {
            return;  // ending, with every question answered
        }
        const std::string port = std::move(asked_.front());
        asked_.pop_front();
        answering_ = true;
        // The lock is let go while answering, so Ask and Finish are not held up by a slow lookup.
        lock.unlock();
        Answer(port);
        lock.lock();
        answering_ = false;
        // Wakes Finish, which waits for the queue to empty and answering_ to clear.
        changed_.notify_all();
    }
}

}  // namespace lirandol
