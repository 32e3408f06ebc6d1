// SPDX-License-Identifier: GPL-3.0-or-later
// Millisecond pauses of the search and the programming run.
#pragma once

#include <chrono>

namespace lirandol {

// Blocks the calling thread for at least `duration`, never less (the OS may give a little more).
void SleepAtLeast(std::chrono::milliseconds duration);

// Blocks the calling thread until the steady clock has reached `deadline`, never waking before
// it; returns at once when it has passed already. The wait is made to the deadline itself (an
// absolute timer where the system has one), so that a wake-up that comes late is late once: the
// next deadline, counted from the same starting point, does not move with it.
void SleepUntilDeadline(std::chrono::steady_clock::time_point deadline);

// As SleepUntilDeadline, but returns at the deadline itself rather than one timer wake-up after
// it: it sleeps until just before and waits the rest on the processor, as long as the calling
// thread's wake-ups have lately come late (link/WakeLateness.h). For the moments a device sees
// (the start of each frame), where every wake-up's lateness would add to the run.
void ReachDeadline(std::chrono::steady_clock::time_point deadline);

}  // namespace lirandol
