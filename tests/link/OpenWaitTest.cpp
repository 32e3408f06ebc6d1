// SPDX-License-Identifier: GPL-3.0-or-later
// Opens that the system holds up: what the owner does meanwhile, the limit, and what becomes of a
// device the system opens after the owner has given up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "link/EComPort.h"
#include "link/OpenWait.h"
#include "tests/support/HandOverWait.h"

namespace lirandol::test {
namespace {

using namespace std::chrono_literals;

// A system open call that returns only when the test lets it, with the device it "opened".
class HeldOpen {
  public:
    SystemOpen operator()() {
        ++calls;
        std::unique_lock lock(mutex_);
        let_.wait(lock, [this] { return returns_; });
        return {42, 0};
    }
    void Return() {
        {
            std::lock_guard lock(mutex_);
            returns_ = true;
        }
        let_.notify_all();
    }

    std::atomic<int> calls{0};
    std::atomic<int> released{0};

  private:
    std::mutex mutex_;
    std::condition_variable let_;
    bool returns_ = false;
};

TEST(OpenWait, AnOpenPastItsLimitFailsAndWhatItOpensLaterIsReleased) {
    HeldOpen held;
    const auto open = [&held] { return held(); };
    const auto release = [&held](std::intptr_t device) {
        EXPECT_EQ(device, 42);
        ++held.released;
    };
    try {
        OpenWithin("test:limit", OpenWait{300ms, {}}, open, release);
        ADD_FAILURE() << "the open did not give up";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), "Порт не открылся за 0,3 с");
        EXPECT_EQ(e.ErrorKind(), PortErrorKind::OpenTimedOut);
        EXPECT_FALSE(e.OsCode());
    }
    held.Return();
    EXPECT_TRUE(WaitUntil([&held] { return held.released == 1; }));
    EXPECT_EQ(held.calls, 1);
}

TEST(OpenWait, AnOpenOfAPathStillInTheSystemTakesWhatThatCallOpens) {
    HeldOpen held;
    const auto open = [&held] { return held(); };
    const auto release = [&held](std::intptr_t) { ++held.released; };
    EXPECT_THROW(OpenWithin("test:again", OpenWait{100ms, {}}, open, release), EComPort);
    // Tried again, bounded or not, while the first call is still in the system: no second call
    // races it for the device, and the device it opens is this open's.
    std::thread late([&held] {
        std::this_thread::sleep_for(200ms);
        held.Return();
    });
    const SystemOpen answer = OpenWithin("test:again", OpenWait{}, open, release);
    late.join();
    EXPECT_EQ(answer.device, 42);
    EXPECT_EQ(held.calls, 1);
    EXPECT_EQ(held.released, 0);
}

TEST(OpenWait, OnlyASlowOpenHasTheOwnerDoItsWaitingWorkAndItsErrorPassesOn) {
    struct Case {
        const char* what;
        std::chrono::milliseconds takes;
        int error;
    } cases[] = {
        {"at once", 0ms, 0},
        {"refused at once", 0ms, 121},
        // Well past kSlowOpen, so that even a late wake-up of the owner finds the open slow.
        {"slow", kSlowOpen + 1500ms, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int whileSlow = 0;
        std::chrono::steady_clock::duration first{};
        const std::thread::id owner = std::this_thread::get_id();
        const auto start = std::chrono::steady_clock::now();
        const SystemOpen answer = OpenWithin(
            std::string("test:") + c.what,
            OpenWait{std::nullopt,
                     [&] {
                         EXPECT_EQ(std::this_thread::get_id(), owner);
                         if (whileSlow++ == 0) {
                             first = std::chrono::steady_clock::now() - start;
                         }
                     }},
            [&c] {
                std::this_thread::sleep_for(c.takes);
                return SystemOpen{7, c.error};
            },
            [](std::intptr_t) { ADD_FAILURE() << "nothing to release"; });
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(answer.device, 7);
        // Never before the open has taken kSlowOpen; an open that takes longer is slow for sure.
        if (whileSlow > 0) {
            EXPECT_GE(first, kSlowOpen);
        }
        if (c.takes > kSlowOpen) {
            EXPECT_GE(whileSlow, 1);
        }
    }
}

}  // namespace
}  // namespace lirandol::test
