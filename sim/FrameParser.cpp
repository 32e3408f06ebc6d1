// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/FrameParser.h"

#include <algorithm>

namespace lirandol {

namespace {

// The one byte sequence IsBlockEnd accepts, compared whole, so its last byte is matched as it
// stands rather than checked as a sum.
constexpr DeviceFrame kBlockEnd{{kBlockEndCode, 0x01, 0x02, 0x03, 0x8F}};

}  // namespace

bool IsMemoryWrite(const DeviceFrame& frame) {
    return frame.Code() == kMemoryWriteCode && frame.P2() == kMemoryWriteMarker &&
           frame.Sum() == ReducedSum(frame);
}

bool IsBlockEnd(const DeviceFrame& frame) {
    return frame == kBlockEnd;
}

ParsedBytes FrameParser::Feed(std::span<const std::uint8_t> bytes) {
    ParsedBytes result;
    for (const std::uint8_t byte : bytes) {
        // Before this store held_ is always below kDeviceFrameSize, since each time it reaches the
        // size it goes back to 0 or to one less.
        window_[held_++] = byte;
        if (held_ < kDeviceFrameSize) {
            continue;
        }
        DeviceFrame candidate{window_};
        if (IsMemoryWrite(candidate) || IsBlockEnd(candidate)) {
            result.frames.push_back(candidate);
            // A valid frame uses up all its bytes: none of them can begin an overlapping frame.
            held_ = 0;
        } else {
            // For five-byte frames, an extra byte X ahead of a frame gives the window X a b c d,
            // which fails; X is dropped, and the next byte e completes a b c d e.
            std::shift_left(window_.begin(), window_.end(), 1);
            --held_;
            ++result.skipped;
        }
    }
    return result;
}

}  // namespace lirandol
