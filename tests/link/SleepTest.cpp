// SPDX-License-Identifier: GPL-3.0-or-later
// SleepAtLeast, SleepUntilDeadline and ReachDeadline: the pauses of the search and the programming
// run, never shorter than asked.
#include <gtest/gtest.h>

#include <chrono>

#include "link/Sleep.h"

namespace lirandol::test {
namespace {

using namespace std::chrono_literals;

TEST(SleepAtLeast, IsNeverShorterThanAsked) {
    for (const int ms : {0, 1, 7, 25}) {
        const auto start = std::chrono::steady_clock::now();
        SleepAtLeast(std::chrono::milliseconds(ms));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms));
    }
}

TEST(SleepUntilDeadline, NeverWakesBeforeItsDeadlineAndReturnsForOneAlreadyPassed) {
    using Steady = std::chrono::steady_clock;
    // A deadline closer than the spin window is reached by the spin alone.
    for (const auto left : {-5000us, 0us, 50us, 1000us, 7000us, 25000us}) {
        const Steady::time_point deadline = Steady::now() + left;
        SleepUntilDeadline(deadline);
        EXPECT_GE(Steady::now(), deadline) << left.count() << " us";
        const Steady::time_point reach = Steady::now() + left;
        ReachDeadline(reach);
        EXPECT_GE(Steady::now(), reach) << left.count() << " us, reached";
    }
}

}  // namespace
}  // namespace lirandol::test
