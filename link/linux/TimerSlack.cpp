// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/linux/TimerSlack.h"

#include <sys/prctl.h>

namespace lirandol {

// Reads the old slack before setting 1 ns, the smallest settable, so the destructor can restore
// it.
FineTimerSlack::FineTimerSlack() : previous_(::prctl(PR_GET_TIMERSLACK, 0L, 0L, 0L, 0L)) {
    ::prctl(PR_SET_TIMERSLACK, 1L, 0L, 0L, 0L);
}

FineTimerSlack::~FineTimerSlack() {
    // -1 means reading failed: nothing to restore.
    if (previous_ > 0) {
        ::prctl(PR_SET_TIMERSLACK, previous_, 0L, 0L, 0L);
    }
}

}  // namespace lirandol
