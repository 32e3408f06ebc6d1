// SPDX-License-Identifier: GPL-3.0-or-later
// The signals that end a session, as the front ends receive them: the first one calls back on
// the watching thread (it does not kill the process), those of the same moment are that one
// request, and a later one ends the process at once after what a quick exit still does.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include "common/QuickExit.h"
#include "process/RepeatedSignal.h"
#include "process/StopSignals.h"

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

// Written on standard error at once, as a quick exit's action would.
void Say(std::string_view text) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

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

TEST(RepeatedSignal, TellsTheSameMomentFromAskingAgain) {
    using Meaning = RepeatedSignal::Meaning;
    const auto start = std::chrono::steady_clock::now();
    RepeatedSignal repeated;
    EXPECT_EQ(repeated.Take(start), Meaning::First);
    EXPECT_EQ(repeated.Take(start), Meaning::SameMoment);
    EXPECT_EQ(repeated.Take(start + 20ms), Meaning::SameMoment);
    EXPECT_EQ(repeated.Take(start + RepeatedSignal::kMoment - 1ms), Meaning::SameMoment);
    // Counted from the first: signals that keep coming do not hold the quick exit off.
    EXPECT_EQ(repeated.Take(start + RepeatedSignal::kMoment), Meaning::Again);
    EXPECT_EQ(repeated.Take(start + RepeatedSignal::kMoment + 1ms), Meaning::Again);
}

// A closed terminal: the kernel's SIGHUP and the shell's, and a Ctrl+C pressed twice in a hurry.
// Had any of them been taken for asking again, the process would have ended here.
TEST(StopSignals, SignalsOfOneMomentAreOneRequest) {
    FirstSignal first;
    const StopSignals signals([&first](int s) { first(s); }, "");
    ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
    ASSERT_TRUE(first.WaitFor(2s));
    ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(signals.Received(), SIGHUP);
}

TEST(StopSignalsDeathTest, ASignalAfterTheMomentEndsTheProcessAtOnceAfterTheQuickExitsActions) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FirstSignal first;
            const StopSignals signals([&first](int s) { first(s); }, "at once\n");
            const AtQuickExit earlier([] { Say("journal\n"); });
            const AtQuickExit later([] { Say("port\n"); });
            ::kill(::getpid(), SIGTERM);
            if (first.WaitFor(2s)) {
                std::this_thread::sleep_for(RepeatedSignal::kMoment + 100ms);
                ::kill(::getpid(), SIGINT);
            }
            ::sleep(5);
            std::exit(0);
        },
        ::testing::ExitedWithCode(130), "at once\nport\njournal\n");
}

}  // namespace
}  // namespace lirandol
