// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/LineDrain.h"

#include <algorithm>

namespace lirandol {

namespace {

constexpr auto kMinDrainTick = std::chrono::milliseconds(1);
constexpr auto kMaxDrainTick = std::chrono::milliseconds(20);
// While the last bytes wait for the device, the queue is looked at this often: the moment it
// empties bounds when they are on the line, and a look that comes late puts the next frame later
// by as much.
constexpr auto kCloseLook = std::chrono::microseconds(200);
// Bytes a serial device's FIFO takes at once, at the least (a 16550's transmit FIFO): more than
// this in the queue cannot all leave it before the line time of the rest.
constexpr std::size_t kDeviceFifo = 16;

}  // namespace

DrainClock::duration DrainTick(const LineSettings& settings, std::size_t queued) {
    return std::clamp<DrainClock::duration>(LineTime(settings, queued), kMinDrainTick,
                                            kMaxDrainTick);
}

LineDrainWatch::LineDrainWatch(const LineSettings& settings, std::size_t count)
    : settings_(settings), count_(count), queued_(count) {}

void LineDrainWatch::Look(std::size_t queued, DrainClock::time_point now) {
    // The queue holds no more than this write's bytes (the write before it was drained), whatever
    // the driver counts: cdc_acm counts a whole write buffer for each transfer in flight.
    queued_ = std::min(queued, count_);
    if (queued_ == 0 && !onTheLine_) {
        onTheLine_ = now + LineTime(settings_, count_);
    }
}

DrainClock::time_point LineDrainWatch::NextLook(
    DrainClock::time_point now, std::optional<DrainClock::time_point> deadline) const {
    DrainClock::time_point next;
    if (onTheLine_) {
        next = *onTheLine_;
    } else if (queued_ <= kDeviceFifo) {
        next = now + kCloseLook;
    } else {
        next = now + DrainTick(settings_, queued_ - kDeviceFifo);
    }
    return deadline ? std::min(next, *deadline) : next;
}

}  // namespace lirandol
