/*
 * On Linux, sets the calling thread's timer slack to 1 ns while the object lives and restores the
 * earlier value if that value was positive; elsewhere it does nothing.
 */
#include "link/posix/TimerSlack.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace lirandol {

#ifdef __linux__

FineTimerSlack::FineTimerSlack() : previous_(::prctl(PR_GET_TIMERSLACK, 0L, 0L, 0L, 0L)) {
    ::prctl(PR_SET_TIMERSLACK, 1L, 0L, 0L, 0L);
}

FineTimerSlack::~FineTimerSlack() {
    if (previous_ > 0) {
        ::prctl(PR_SET_TIMERSLACK, previous_, 0L, 0L, 0L);
    }
}

#else

FineTimerSlack::FineTimerSlack() = default;
FineTimerSlack::~FineTimerSlack() = default;

#endif

}  // namespace lirandol
