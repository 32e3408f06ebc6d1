// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed pauses of the search and the run go through a clock, so that tests can run them in
// virtual time.
#pragma once

#include <chrono>

#include "operations/StopToken.h"

namespace lirandol {

class Clock {
  public:
    // On the steady clock, the one the port's own moments (when the line took a frame) are on.
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    // Blocks for at least `duration`; no hand-over call runs meanwhile.
    virtual void Sleep(std::chrono::milliseconds duration) = 0;

    virtual TimePoint Now() = 0;
    // Blocks until `deadline` has passed, never waking before it, and returns at once when it has
    // passed already; no hand-over call runs meanwhile. Pauses counted as deadlines from one
    // moment keep their length from that moment, however late any one wake-up comes.
    virtual void SleepUntil(TimePoint deadline) = 0;

    // The same wait, cut short once `stop` (when given) is requested. Returns Stopped when it was
    // cut short.
    virtual Ending SleepUnlessStopped(std::chrono::milliseconds duration,
                                      const StopToken* stop) = 0;
};

// Real time, never shorter than asked.
class SystemClock final : public Clock {
  public:
    void Sleep(std::chrono::milliseconds duration) override;
    TimePoint Now() override;
    void SleepUntil(TimePoint deadline) override;
    // One wait on the token to one deadline: it wakes at the deadline or at the request, and not
    // in between.
    Ending SleepUnlessStopped(std::chrono::milliseconds duration, const StopToken* stop) override;
};

}  // namespace lirandol
