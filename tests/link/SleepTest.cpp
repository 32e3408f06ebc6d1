// SPDX-License-Identifier: GPL-3.0-or-later
// SleepAtLeast and SleepUntilDeadline: the pauses of the search and the programming run, never
// shorter than asked.
#include <gtest/gtest.h>

#include <chrono>

#include "link/Sleep.h"

namespace lirandol::test {
namespace {

TEST(SleepAtLeast, IsNeverShorterThanAsked) {
    for (const int ms : {0, 1, 7, 25}) {
        const auto start = std::chrono::steady_clock::now();
        SleepAtLeast(std::chrono::milliseconds(ms));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms));
    }
}

TEST(SleepUntilDeadline, NeverWakesBeforeItsDeadlineAndReturnsForOneAlreadyPassed) {
    using Steady = std::chrono::steady_clock;
    for (const int ms : {-5, 0, 1, 7, 25}) {
        const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(ms);
        SleepUntilDeadline(deadline);
        EXPECT_GE(Steady::now(), deadline) << ms << " ms";
    }
}

}  // namespace
}  // namespace lirandol::test
