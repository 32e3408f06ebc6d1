// SPDX-License-Identifier: GPL-3.0-or-later
// Bounded waits for tests whose other side is a real thread (the port's event thread).
#pragma once

#include <chrono>
#include <functional>

#include "link/HandOverQueue.h"

namespace lirandol::test {

// Checks `condition` every millisecond until it holds or `limit` has passed; returns whether it
// holds. A bound, so that a fault makes the test fail instead of hang.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(2));

// Waits until an event thread has posted a call to `queue` (for example the dispatch of bytes a
// test has just made arrive), so that the test's next step finds it there.
bool WaitForHandOver(const HandOverQueue& queue,
                     std::chrono::milliseconds limit = std::chrono::seconds(2));

}  // namespace lirandol::test
