// SPDX-License-Identifier: GPL-3.0-or-later
// A request to stop the action in progress at its next safe point: a programming run between two
// frames (never inside one), a search between two ports or in the middle of a probe's wait. The
// front end sets it when the session ends (a signal, a closed terminal); the action looks at it.
#pragma once

#include <atomic>
#include <chrono>

namespace lirandol {

class StopToken {
  public:
    // Any thread, and a signal handler too: one lock-free atomic store.
    void Request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool Requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

  private:
    static_assert(std::atomic<bool>::is_always_lock_free,
                  "Request must be safe to call from a signal handler");
    std::atomic<bool> requested_{false};
};

// How an action that can be stopped ended.
enum class Ending { Completed, Stopped };

// How often a wait that a stop may cut short looks at the token.
inline constexpr std::chrono::milliseconds kStopCheckInterval{10};

}  // namespace lirandol
