// SPDX-License-Identifier: GPL-3.0-or-later
// How a backend's write waits for its bytes to leave the machine, the same on every system: it
// looks at the output queue, sleeps, and looks again, until the queue is empty and the bytes have
// had their own line time (the queue does not count what still sits in the device's FIFO).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "link/ComSettings.h"

namespace lirandol {

using DrainClock = std::chrono::steady_clock;

// The sleep between two looks at the output queue while `queued` bytes drain: their line time,
// within 1 and 20 ms.
DrainClock::duration DrainTick(const LineSettings& settings, std::size_t queued);

// Follows one write's bytes out of the machine from what the looks at the output queue find.
//
// The queue empties when the device has taken the last bytes into its own FIFO: a UART's at once,
// a USB adapter's when the transfer completes, up to a frame of the bus or more after the write.
// From then on the device may still hold all of them, so they are on the line one line time after
// that moment at the latest, and not before. Counting from when the system took the bytes instead
// would put the end of the line time early by however long the transfer took, and the pause after
// the frame with it. So the looks come close together while few bytes are left, and the moment
// the queue was first seen empty is where the line time counts from.
class LineDrainWatch {
  public:
    LineDrainWatch(const LineSettings& settings, std::size_t count);

    // One look at the queue: `queued` of this write's bytes still in it at `now`.
    void Look(std::size_t queued, DrainClock::time_point now);

    bool SeenEmpty() const { return onTheLine_.has_value(); }
    // Once the queue was seen empty: when the bytes are all on the line.
    DrainClock::time_point OnTheLine() const { return *onTheLine_; }
    // Whether the bytes are all on the line at `now`.
    bool Done(DrainClock::time_point now) const { return onTheLine_ && now >= *onTheLine_; }
    // When to look again after the look at `now`: at the end of the line time once the queue was
    // seen empty; else soon while no more than a device FIFO's worth is left, after the line time
    // of the rest otherwise; never after `deadline`.
    DrainClock::time_point NextLook(DrainClock::time_point now,
                                    std::optional<DrainClock::time_point> deadline) const;

  private:
    LineSettings settings_;
    std::size_t count_;
    std::size_t queued_;
    std::optional<DrainClock::time_point> onTheLine_;
};

}  // namespace lirandol
