// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-over between an event thread and the thread that owns a port object.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "link/HandOverQueue.h"
#include "tests/support/HandOverWait.h"

namespace lirandol::test {
namespace {

TEST(HandOverQueue, APosterWaitsUntilTheOwnerHasRunItsCall) {
    HandOverQueue queue;
    std::atomic<bool> returned{false};
    std::thread::id ranOn;
    std::thread poster([&] {
        EXPECT_TRUE(queue.PostAndWait([&] { ranOn = std::this_thread::get_id(); }));
        returned = true;
    });
    // WaitForHandOver only shows that the call is queued; the 10 ms sleep then checks that the
    // poster is still blocked, since nothing has run the call yet.
    ASSERT_TRUE(WaitForHandOver(queue));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(returned);

    // RunPending runs the call on the calling thread, which is why ranOn equals this thread's id.
    queue.RunPending();
    poster.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(queue.HasPending());
}

TEST(HandOverQueue, EachPostWakesTheOwnersEventLoop) {
    HandOverQueue queue;
    std::atomic<int> wakeUps{0};
    // The wake-up hook fires once per post: two posts give two wake-ups.
    queue.SetWakeUp([&] { ++wakeUps; });
    std::thread poster([&] {
        queue.PostAndWait([] {});
        queue.PostAndWait([] {});
    });
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(WaitForHandOver(queue));
        queue.RunPending();
    }
    poster.join();
    EXPECT_EQ(wakeUps, 2);
}

TEST(HandOverQueue, AFailingCallStillReleasesItsPosterAndReachesTheOwner) {
    HandOverQueue queue;
    std::thread poster(
        [&] { EXPECT_TRUE(queue.PostAndWait([] { throw std::runtime_error("x"); })); });
    ASSERT_TRUE(WaitForHandOver(queue));
    // The exception comes out of RunPending on the owner's thread, yet the poster's PostAndWait
    // still returns true, so a throwing call neither leaves its poster blocked nor loses its
    // error.
    EXPECT_THROW(queue.RunPending(), std::runtime_error);
    poster.join();
}

TEST(HandOverQueue, RunUntilRunsCallsAsTheyComeAndReturnsWhenDone) {
    HandOverQueue queue;
    int ran = 0;  // touched only by the owner, inside the calls
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            queue.PostAndWait([&] { ++ran; });
        }
    });
    // RunUntil runs the posted calls on this thread and returns once the predicate holds, here
    // after the third call.
    queue.RunUntil([&] { return ran == 3; });
    poster.join();
    EXPECT_EQ(ran, 3);
}

TEST(HandOverQueue, NotifyMakesRunUntilCheckAgain) {
    HandOverQueue queue;
    std::atomic<bool> done{false};
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        done = true;
        // No call is posted here: Notify alone is what prompts RunUntil to look at the predicate
        // again.
        queue.Notify();
    });
    queue.RunUntil([&] { return done.load(); });
    other.join();
    EXPECT_TRUE(done);
}

// The wait for a port's events runs nothing: it says a call is there, for RunPending to run.
TEST(HandOverQueue, WaitForPendingReturnsWhenACallIsPostedOrAtItsDeadline) {
    HandOverQueue queue;
    const auto never = std::chrono::steady_clock::now() + std::chrono::hours(1);
    // When the deadline has already passed and nothing is posted, it returns false at once.
    EXPECT_FALSE(queue.WaitForPending(std::chrono::steady_clock::now(), [] { return false; }));
    bool ran = false;
    std::thread poster([&] { queue.PostAndWait([&] { ran = true; }); });
    // It returns true as soon as a call waits, but does not run it: ran stays false until
    // RunPending.
    EXPECT_TRUE(queue.WaitForPending(never, [] { return false; }));
    EXPECT_FALSE(ran);
    queue.RunPending();
    poster.join();
    EXPECT_TRUE(ran);
    // Done already: no wait at all.
    EXPECT_FALSE(queue.WaitForPending(never, [] { return true; }));
}

TEST(HandOverQueue, AQueueThatGoesAwayReleasesItsPostersUnrun) {
    auto queue = std::make_unique<HandOverQueue>();
    bool ran = false;
    std::atomic<bool> result{true};
    std::thread poster([&] { result = queue->PostAndWait([&] { ran = true; }); });
    ASSERT_TRUE(WaitForHandOver(*queue));
    // Destroying the queue while a poster is blocked releases that poster with false and never
    // runs its call.
    queue.reset();
    poster.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(ran);
}

// ForCurrentThread gives each thread a queue of its own, and the same one on every call from that
// thread.
TEST(HandOverQueue, EveryThreadHasItsOwnQueue) {
    HandOverQueue* mine = &HandOverQueue::ForCurrentThread();
    HandOverQueue* other = nullptr;
    std::thread([&] { other = &HandOverQueue::ForCurrentThread(); }).join();
    EXPECT_NE(mine, other);
    EXPECT_EQ(mine, &HandOverQueue::ForCurrentThread());
}

}  // namespace
}  // namespace lirandol::test
