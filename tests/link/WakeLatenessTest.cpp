// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>

#include "link/WakeLateness.h"

namespace lirandol {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Before any wake-up is measured the spin is the most; wake-ups that come within microseconds
// bring it down to the least, slowly; one late wake-up raises it at once, a stall no further than
// the most.
TEST(WakeLateness, SpinsAsLongAsTheLatestWakeUpsNeededWithinItsBounds) {
    WakeLateness lateness;
    EXPECT_EQ(lateness.Spin(), WakeLateness::kLongestSpin);

    lateness.Note(microseconds(4));
    EXPECT_GT(lateness.Spin(), microseconds(90)) << "one quick wake-up forgets little";
    for (int i = 0; i < 200; ++i) {
        lateness.Note(microseconds(4));
    }
    EXPECT_EQ(lateness.Spin(), WakeLateness::kShortestSpin);

    lateness.Note(microseconds(40));
    EXPECT_EQ(lateness.Spin(), microseconds(60)) << "half as much again as the late one";

    lateness.Note(milliseconds(30));
    EXPECT_EQ(lateness.Spin(), WakeLateness::kLongestSpin);
    for (int i = 0; i < 200; ++i) {
        lateness.Note(microseconds(4));
    }
    EXPECT_EQ(lateness.Spin(), WakeLateness::kShortestSpin) << "a stall is forgotten as fast";

    lateness.Note(microseconds(-3));  // a clock read before the wake-up: no lateness
    EXPECT_EQ(lateness.Spin(), WakeLateness::kShortestSpin);
}

}  // namespace
}  // namespace lirandol
