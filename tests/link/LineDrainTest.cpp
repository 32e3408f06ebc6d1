// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "link/LineDrain.h"

namespace lirandol {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// A write looks again at the end of its line time once the queue is empty, else after the line
// time of what is queued within 1 and 20 ms, and never after its deadline.
TEST(NextDrainLook, WaitsForTheLineTimeOfWhatIsQueuedWithinItsBoundsAndTheDeadline) {
    const DrainClock::time_point now{};
    const DrainClock::time_point onTheLine = now + milliseconds(3);
    const LineSettings slow{9600, 8, TParity::paNone, TStopBits::sb1};
    const LineSettings fast{115200, 8, TParity::paNone, TStopBits::sb1};
    const struct {
        LineSettings settings;
        std::size_t queued;
        std::optional<DrainClock::duration> deadline;  // after now
        DrainClock::duration next;                     // after now
    } cases[] = {
        {slow, 0, std::nullopt, milliseconds(3)},      // queue empty: the end of the line time
        {slow, 0, milliseconds(1), milliseconds(1)},   // or the deadline before it
        {slow, 5, std::nullopt, microseconds(5209)},   // five bytes' line time
        {fast, 1, std::nullopt, milliseconds(1)},      // 87 us: at least 1 ms
        {slow, 1000, std::nullopt, milliseconds(20)},  // over a second: at most 20 ms
        {slow, 5, milliseconds(2), milliseconds(2)},   // never after the deadline
    };
    for (const auto& c : cases) {
        const std::optional<DrainClock::time_point> deadline =
            c.deadline ? std::optional(now + *c.deadline) : std::nullopt;
        EXPECT_EQ(NextDrainLook(c.settings, now, c.queued, onTheLine, deadline) - now, c.next)
            << c.settings.baudRate << " baud, " << c.queued << " queued";
    }
}

}  // namespace
}  // namespace lirandol
