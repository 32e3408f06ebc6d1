// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <initializer_list>

#include "protocol/DeviceReply.h"

namespace lirandol {
namespace {

// A cleared receive buffer with these bytes placed at `offset`.
ReceiveBuffer BufferWith(std::initializer_list<std::uint8_t> bytes, std::size_t offset = 0) {
    ReceiveBuffer buffer{};
    for (std::uint8_t b : bytes) {
        buffer[offset++] = b;
    }
    return buffer;
}

struct ReplyCase {
    const char* what;
    ReceiveBuffer buffer;
    std::size_t count;
    bool found;
};

TEST(FindDeviceReply, FollowsTheUnreducedSumRule) {
    const ReplyCase cases[] = {
        {"plain reply", BufferWith({0x98, 0x01, 0x02, 0x03, 0x9E}), 5, true},
        {"sum fits only modulo 256", BufferWith({0x98, 0x40, 0x30, 0x20, 0x30}), 5, false},
        {"largest payload that fits", BufferWith({0x98, 103, 0, 0, 0xFF}), 5, true},
        {"after other bytes", BufferWith({0x00, 0x55, 0x98, 0x01, 0x02, 0x03, 0x9E}), 7, true},
        {"count zero scans nothing", BufferWith({0x98, 0x01, 0x02, 0x03, 0x9E}), 0, false},
        {"only four bytes arrived", BufferWith({0x98, 0x01, 0x02, 0x03}), 4, false},
        {"right sum, wrong code", BufferWith({0x97, 0x01, 0x02, 0x03, 0x9D}), 5, false},
        {"a zero reply frame", BufferWith({0x98, 0, 0, 0, 0x98}), 5, true},
        {"code in the last counted byte", BufferWith({0x98, 0, 0, 0, 0x98}, 10), 11, true},
        {"code just past the count", BufferWith({0x98, 0, 0, 0, 0x98}, 10), 10, false},
        {"noise, then a bad and a good reply",
         BufferWith({0x13, 0x98, 0x98, 0x01, 0x02, 0x03, 0x9E}), 7, true},
    };
    for (const ReplyCase& c : cases) {
        EXPECT_EQ(FindDeviceReply(c.buffer, c.count), c.found) << c.what;
    }
}

TEST(FindDeviceReply, NeverLooksPastTheEndOfTheBuffer) {
    // A reply frame in the last five bytes is found; one that would need a sixth byte past the end
    // is not, even when Count claims the whole buffer (or more).
    EXPECT_TRUE(FindDeviceReply(BufferWith({0x98, 0, 0, 0, 0x98}, 251), 256));
    ReceiveBuffer tail{};
    tail[252] = 0x98;  // bytes 253..255 are zero; a fifth byte would lie past the end
    EXPECT_FALSE(FindDeviceReply(tail, 256));
    EXPECT_FALSE(FindDeviceReply(tail, 100000));
    ReceiveBuffer all98{};
    all98.fill(0x98);
    EXPECT_FALSE(FindDeviceReply(all98, 256));
}

}  // namespace
}  // namespace lirandol
