// SPDX-License-Identifier: GPL-3.0-or-later
// How a backend's write waits for its bytes to leave the machine, the same on every system: it
// looks at the output queue, sleeps, and looks again, until the queue is empty and the bytes have
// had their own line time (the queue does not count what still sits in the UART's FIFO).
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

// When a write looks at the output queue again, with `queued` bytes still in it at `now`: at
// `onTheLine` (the end of its bytes' line time) once the queue is empty, else after a
// DrainTick; never after `deadline`.
DrainClock::time_point NextDrainLook(const LineSettings& settings, DrainClock::time_point now,
                                     std::size_t queued, DrainClock::time_point onTheLine,
                                     std::optional<DrainClock::time_point> deadline);

}  // namespace lirandol
