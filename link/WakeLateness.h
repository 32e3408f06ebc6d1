// SPDX-License-Identifier: GPL-3.0-or-later
// How long before a deadline a thread stops sleeping and waits on the processor instead, so that
// it returns at the deadline itself: as long as its timer wake-ups have lately come late, measured
// on this machine as they come, and half as much again. A wake-up is rarely later than the
// latest few, so the deadline is nearly always reached on the processor; a quiet machine, whose
// wake-ups come within microseconds, spends that much and not the most a loaded one needs.
#pragma once

#include <chrono>

namespace lirandol {

class WakeLateness {
  public:
    using Duration = std::chrono::nanoseconds;

    // The least and the most time spent on the processor before a deadline. Beyond the most, a
    // wake-up is left late: a machine that late is too loaded for spinning to keep up with it.
    static constexpr Duration kShortestSpin = std::chrono::microseconds(20);
    static constexpr Duration kLongestSpin = std::chrono::microseconds(100);

    // How long before the next deadline to stop sleeping.
    Duration Spin() const;
    // Notes how late a timer wake-up came after the moment it was set for. The estimate follows
    // a later wake-up at once and forgets it slowly, by a sixteenth a wake-up (a run has two a
    // frame, so a late one is kept for a few hundred milliseconds).
    void Note(Duration late);

  private:
    Duration recent_ = kLongestSpin;  // until measured, the most
};

}  // namespace lirandol
