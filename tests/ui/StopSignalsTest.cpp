// SPDX-License-Identifier: GPL-3.0-or-later
// The signals that end a session, as the front ends receive them: the first one calls back on
// the watching thread (it does not kill the process), a second one ends the process at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "ui/StopSignals.h"

namespace lirandol {
namespace {

using namespace std::chrono_literals;

// Remembers the first signal called back, and lets the test wait for it.
struct FirstSignal {
    std::mutex mutex;
    std::condition_variable came;
    int signal = 0;
    int calls = 0;

    void operator()(int s) {
        {
            std::lock_guard lock(mutex);
            signal = s;
            ++calls;
        }
        came.notify_all();
    }
    bool WaitFor(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return came.wait_for(lock, timeout, [this] { return calls > 0; });
    }
};

class StopSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(StopSignalsTest, TheFirstSignalCallsBackInsteadOfEndingTheProcess) {
    FirstSignal first;
    {
        const StopSignals signals([&first](int s) { first(s); }, "");
        EXPECT_EQ(signals.Received(), 0);
        ASSERT_EQ(::kill(::getpid(), GetParam()), 0);  // to the process, as a shell sends it
        ASSERT_TRUE(first.WaitFor(2s));
        EXPECT_EQ(first.signal, GetParam());
        EXPECT_EQ(signals.Received(), GetParam());
    }
    EXPECT_EQ(first.calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalsTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

TEST(StopSignalsDeathTest, ASecondSignalEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FirstSignal first;
            const StopSignals signals([&first](int s) { first(s); }, "at once\n");
            ::kill(::getpid(), SIGTERM);
            if (first.WaitFor(2s)) {
                ::kill(::getpid(), SIGINT);
            }
            ::sleep(5);
            std::exit(0);
        },
        ::testing::ExitedWithCode(130), "at once");
}

}  // namespace
}  // namespace lirandol
