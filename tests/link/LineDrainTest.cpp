// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "link/LineDrain.h"

namespace lirandol {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

const LineSettings kSlow{9600, 8, TParity::paNone, TStopBits::sb1};
const LineSettings kFast{115200, 8, TParity::paNone, TStopBits::sb1};
constexpr auto kFiveBytesAt9600 = microseconds(5208);

// The close's drain sleeps the line time of what is queued between two looks, within 1 and 20 ms.
TEST(DrainTick, IsTheLineTimeOfWhatIsQueuedWithinItsBounds) {
    EXPECT_EQ(DrainTick(kSlow, 5), LineTime(kSlow, 5));
    EXPECT_EQ(DrainTick(kFast, 1), milliseconds(1));      // 87 us: at least 1 ms
    EXPECT_EQ(DrainTick(kSlow, 1000), milliseconds(20));  // over a second: at most 20 ms
}

// A USB adapter's transfer completes a while after the write: the bytes start on the line no
// earlier than the queue empties, so their line time counts from the look that saw it empty, not
// from the write. Before that, the looks come close together for the last few bytes, and after
// the line time of the rest for many; never after the write's deadline.
TEST(LineDrainWatch, CountsTheLineTimeFromTheLookThatSawTheQueueEmpty) {
    const DrainClock::time_point written{};
    LineDrainWatch drain(kSlow, 5);

    drain.Look(5, written);  // the transfer is still under way
    EXPECT_FALSE(drain.SeenEmpty());
    EXPECT_FALSE(drain.Done(written + milliseconds(10)));
    EXPECT_EQ(drain.NextLook(written, std::nullopt) - written, microseconds(200));
    EXPECT_EQ(drain.NextLook(written, written + microseconds(50)) - written, microseconds(50));

    const DrainClock::time_point emptied = written + microseconds(1800);
    drain.Look(0, emptied);
    ASSERT_TRUE(drain.SeenEmpty());
    EXPECT_GE(drain.OnTheLine() - emptied, kFiveBytesAt9600);
    EXPECT_FALSE(drain.Done(written + kFiveBytesAt9600));  // early by the transfer's 1.8 ms
    EXPECT_TRUE(drain.Done(drain.OnTheLine()));
    EXPECT_EQ(drain.NextLook(emptied, std::nullopt), drain.OnTheLine());

    // A later look that sees the queue empty again does not move the moment.
    drain.Look(0, emptied + milliseconds(3));
    EXPECT_EQ(drain.OnTheLine(), emptied + LineTime(kSlow, 5));
}

TEST(LineDrainWatch, LooksAfterTheLineTimeOfMoreThanAFifosWorthAndCountsNoMoreThanItsOwnBytes) {
    const DrainClock::time_point now{};
    LineDrainWatch big(kSlow, 1000);
    big.Look(1000, now);
    EXPECT_EQ(big.NextLook(now, std::nullopt) - now, milliseconds(20));
    big.Look(25, now);  // 9 bytes beyond a 16-byte FIFO: their line time
    EXPECT_EQ(big.NextLook(now, std::nullopt) - now, microseconds(9375));

    // cdc_acm counts a whole write buffer for each transfer in flight: the five bytes are still
    // the last few.
    LineDrainWatch frame(kSlow, 5);
    frame.Look(1280, now);
    EXPECT_EQ(frame.NextLook(now, std::nullopt) - now, microseconds(200));
}

}  // namespace
}  // namespace lirandol
