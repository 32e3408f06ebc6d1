// SPDX-License-Identifier: GPL-3.0-or-later
// A round's look at what other programs hold is made once, whichever of its callers on whichever
// thread comes first, and made again only when it failed.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "link/BusyCheckRound.h"

namespace lirandol::test {
namespace {

TEST(BusyCheckRound, LooksOnceForEveryCallerOnEveryThread) {
    BusyCheckRound round;
    std::atomic<int> looks{0};
    const auto look = [&looks] {
        ++looks;
        std::this_thread::yield();  // a caller on another thread may come in meanwhile
        return BusyCheckRound::Devices{3, 7};
    };
    std::vector<BusyCheckRound::Devices> seen(8);
    std::vector<std::thread> callers;
    for (BusyCheckRound::Devices& devices : seen) {
        callers.emplace_back([&round, &look, &devices] { devices = round.HeldDevices(look); });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(looks.load(), 1);
    for (const BusyCheckRound::Devices& devices : seen) {
        EXPECT_EQ(devices, (BusyCheckRound::Devices{3, 7}));
    }
}

TEST(BusyCheckRound, ALookThatFailedIsMadeAgainByTheNextCaller) {
    BusyCheckRound round;
    EXPECT_THROW(
        round.HeldDevices([]() -> BusyCheckRound::Devices { throw std::runtime_error("no look"); }),
        std::runtime_error);
    EXPECT_EQ(round.HeldDevices([] { return BusyCheckRound::Devices{5}; }),
              BusyCheckRound::Devices{5});
}

}  // namespace
}  // namespace lirandol::test
