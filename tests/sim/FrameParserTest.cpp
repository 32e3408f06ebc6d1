// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "sim/FrameParser.h"

namespace lirandol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A memory write of 0xD2 to address 0: 0x82 + 0x00 + 0x55 + 0xD2 = 0x1A9, and the last byte 0xA9
// is that sum's low byte.
const DeviceFrame kWriteD2At0{{0x82, 0x00, 0x55, 0xD2, 0xA9}};
// A block end: 0x89 + 0x01 + 0x02 + 0x03 = 0x8F.
const DeviceFrame kBlockEnd{{0x89, 0x01, 0x02, 0x03, 0x8F}};

// Skipped is summed over all Feed calls, while held is what the parser keeps after the last call
// while it waits for more bytes.
struct ParseCase {
    const char* what;
    std::vector<Bytes> feeds;  // one Feed call each
    std::vector<DeviceFrame> frames;
    std::size_t skipped;
    std::size_t held;
};

TEST(FrameParser, FindsTheValidFramesInAStream) {
    // Bad starts are dropped one byte at a time. With marker 0x54, only 0x82 is skipped and the
    // other four bytes are held, since a frame could begin among them. In the lost-byte case, four
    // bytes go before the second 0x82 starts a valid frame, whose checksum is 0x82 + 0x01 + 0x55 +
    // 0x14 = 0xEC.
    const ParseCase cases[] = {
        {"memory write", {{0x82, 0x00, 0x55, 0xD2, 0xA9}}, {kWriteD2At0}, 0, 0},
        {"block end", {{0x89, 0x01, 0x02, 0x03, 0x8F}}, {kBlockEnd}, 0, 0},
        {"split over three reads", {{0x82, 0x00}, {0x55}, {0xD2, 0xA9}}, {kWriteD2At0}, 0, 0},
        {"two frames back to back",
         {{0x82, 0x00, 0x55, 0xD2, 0xA9, 0x89, 0x01, 0x02, 0x03, 0x8F}},
         {kWriteD2At0, kBlockEnd},
         0,
         0},
        {"junk in front", {{0x00, 0x13, 0x82, 0x00, 0x55, 0xD2, 0xA9}}, {kWriteD2At0}, 2, 0},
        {"wrong checksum, then a good frame",
         {{0x82, 0x00, 0x55, 0xD2, 0xAA, 0x89, 0x01, 0x02, 0x03, 0x8F}},
         {kBlockEnd},
         5,
         0},
        {"marker byte not 0x55", {{0x82, 0x00, 0x54, 0xD2, 0xA8}}, {}, 1, 4},
        {"block end with other payload", {{0x89, 0x01, 0x02, 0x04, 0x90}}, {}, 1, 4},
        {"a reply is no frame the device takes", {{0x98, 0x01, 0x02, 0x03, 0x9E}}, {}, 1, 4},
        {"lost byte: the next frame is found again",
         {{0x82, 0x00, 0x55, 0xA9, 0x82, 0x01, 0x55, 0x14, 0xEC}},
         {DeviceFrame{{0x82, 0x01, 0x55, 0x14, 0xEC}}},
         4,
         0},
        {"partial frame is held", {{0x82, 0x00, 0x55}}, {}, 0, 3},
    };
    // Each case gets a fresh parser, so bytes held at the end of one case never reach the next.
    for (const ParseCase& c : cases) {
        FrameParser parser;
        ParsedBytes all;
        for (const Bytes& feed : c.feeds) {
            ParsedBytes parsed = parser.Feed(feed);
            all.frames.insert(all.frames.end(), parsed.frames.begin(), parsed.frames.end());
            all.skipped += parsed.skipped;
        }
        EXPECT_EQ(all.frames, c.frames) << c.what;
        EXPECT_EQ(all.skipped, c.skipped) << c.what;
        EXPECT_EQ(parser.Held(), c.held) << c.what;
    }
}

TEST(FrameParser, ResetForgetsAPartialFrame) {
    FrameParser parser;
    parser.Feed(Bytes{0x82, 0x00, 0x55});
    // Reset must drop the three held bytes. The block end that follows then decodes with nothing
    // skipped, which is what the assertion on skipped checks.
    parser.Reset();
    const ParsedBytes parsed = parser.Feed(Bytes{0x89, 0x01, 0x02, 0x03, 0x8F});
    EXPECT_EQ(parsed.frames, std::vector<DeviceFrame>{kBlockEnd});
    EXPECT_EQ(parsed.skipped, 0U);
}

}  // namespace
}  // namespace lirandol
