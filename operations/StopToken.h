// SPDX-License-Identifier: GPL-3.0-or-later
// A request to stop the action in progress at its next safe point: a programming run between two
// frames (never inside one), a search between two ports or in the middle of a probe's wait. The
// front end sets it when the session ends (a signal, a closed terminal); the action looks at it,
// and a wait that a stop may cut short blocks on it until its deadline or the request, whichever
// comes first, without waking in between.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace lirandol {

class StopToken {
  public:
    // Any thread, but not a signal handler (it takes a lock to wake the waits): the stop signals
    // reach the front ends on a thread of their own.
    void Request() noexcept;
    bool Requested() const noexcept { return requested_.load(std::memory_order_acquire); }

    // Blocks until the steady clock reaches `deadline` (never waking for good before it) or the
    // stop is requested; returns whether it was.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;

  private:
    friend class StopWake;

    std::atomic<bool> requested_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<const std::function<void()>*> wakes_;  // those of the StopWakes alive
};

// For a wait that blocks on something other than the token (a port's hand-over queue): while it
// lives, `wake` is called when the stop is requested, on the requesting thread and under the
// token's lock, so that a wait that has just looked at the token is never missed. `wake` must not
// take long nor call the token. A null token never wakes.
class StopWake {
  public:
    StopWake(const StopToken* token, std::function<void()> wake);
    ~StopWake();
    StopWake(const StopWake&) = delete;
    StopWake& operator=(const StopWake&) = delete;

  private:
    const StopToken* token_;
    std::function<void()> wake_;
};

// How an action that can be stopped ended.
enum class Ending { Completed, Stopped };

}  // namespace lirandol
