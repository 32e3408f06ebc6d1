// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/HandOverWait.h"

#include <thread>

namespace lirandol::test {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is checked before the deadline, so it is tried at least once even with a zero
    // limit; between tries the thread sleeps about 1 ms.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool WaitForHandOver(const HandOverQueue& queue, std::chrono::milliseconds limit) {
    // Only looks at HasPending; running the posted calls is left to the test.
    return WaitUntil([&] { return queue.HasPending(); }, limit);
}

}  // namespace lirandol::test
