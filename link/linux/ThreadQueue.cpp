// SPDX-License-Identifier: GPL-3.0-or-later
// Each thread's own hand-over queue, freed when the thread ends.
#include "link/HandOverQueue.h"

namespace lirandol {

HandOverQueue& HandOverQueue::ForCurrentThread() {
    thread_local HandOverQueue queue;
    return queue;
}

}  // namespace lirandol
