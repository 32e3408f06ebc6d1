// SPDX-License-Identifier: GPL-3.0-or-later
// The signals that end a session (SIGINT, SIGTERM and SIGHUP: Ctrl+C, a kill, a closed terminal
// or a session logging out), turned into a stop request that the action in progress looks at
// between frames, instead of the process dying in the middle of one.
//
// The signals are held back in every thread and taken by a thread of this object's own, so no
// system call anywhere is interrupted by them, and what runs on the first one is ordinary code:
// `onFirst(signal)`, on that thread. Signals within a moment of the first are the same request
// (RepeatedSignal: a closed terminal sends SIGHUP twice). A later one ends the process at once
// with exit status 128 + its number, after writing `lastWords` on standard error and running
// what a quick exit still does (common/QuickExit.h): the user has asked twice.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "process/SignalsNotWatched.h"

namespace lirandol {

class StopSignals {
  public:
    // Call before any other thread starts: the threads started later inherit the held-back
    // signals. Raises SignalsNotWatched when the signals cannot be watched (no descriptor or no
    // thread to spare).
    StopSignals(std::function<void(int signal)> onFirst, std::string lastWords);
    // Stops watching; a signal that came meanwhile is dropped and the signals are let through
    // again in the calling thread.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal received, 0 while none has come.
    int Received() const noexcept;

  private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

// The exit status of a process that a signal stopped: 128 + its number, as the shell reports a
// process the signal killed (130 for SIGINT).
constexpr int ExitStatusForSignal(int signal) {
    return 128 + signal;
}

}  // namespace lirandol
