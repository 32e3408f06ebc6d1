// SPDX-License-Identifier: GPL-3.0-or-later
// Precise wake-ups for the thread that owns an open port.
#pragma once

namespace lirandol {

// While it lives, the calling thread's timer slack is the smallest Linux allows, so that the
// fixed pauses of a run end as soon after their deadline as the scheduler can manage, instead of
// up to 50 microseconds later (three pauses a frame, 187 frames). Restores the thread's own slack
// when it ends; it must end on the thread that made it.
class FineTimerSlack {
  public:
    FineTimerSlack();
    ~FineTimerSlack();
    FineTimerSlack(const FineTimerSlack&) = delete;
    FineTimerSlack& operator=(const FineTimerSlack&) = delete;

  private:
    long previous_ = -1;
};

}  // namespace lirandol
