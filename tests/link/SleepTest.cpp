// SleepAtLeast: the pauses of the search and the programming run, never shorter than asked.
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

}  // namespace
}  // namespace lirandol::test
