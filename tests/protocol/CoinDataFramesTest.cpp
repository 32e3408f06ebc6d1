// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/CoinDataFrames.h"
#include "protocol/DeviceFrame.h"

namespace lirandol {
namespace {

// The acceptor's memory as the image must leave it, block by block: the first address of each
// block and the values written from there upwards. Kept here independently of the table, which
// the test rebuilds from it.
struct MemoryBlock {
    unsigned firstAddress;
    std::vector<unsigned> values;
};

const std::vector<MemoryBlock>& ExpectedMemory() {
    static const std::vector<MemoryBlock> blocks = {
        {0x00,
         {0xD2, 0x14, 0x21, 0x21, 0x0F, 0x31, 0x01, 0x28, 0x1B, 0x34, 0x34, 0x0F, 0x31, 0x02, 0xD1,
          0x22, 0x14, 0x14, 0x0F, 0x31, 0x08, 0xFE, 0x18, 0x3E, 0x3E, 0x0F, 0x31, 0x08, 0x2B, 0x1F,
          0x28, 0x28, 0x0A, 0x27, 0x04, 0x3F, 0x1F, 0x28, 0x28, 0x0A, 0x27, 0x04, 0xC3, 0x14, 0x18,
          0x18, 0x0E, 0x31, 0x01, 0x0D, 0x1B, 0x20, 0x20, 0x0E, 0x31, 0x02, 0xC9, 0x22, 0x14, 0x14,
          0x0E, 0x31, 0x08, 0x05, 0x19, 0x46, 0x46, 0x0E, 0x31, 0x08, 0x2B, 0x1F, 0x28, 0x28, 0x0A,
          0x27, 0x04, 0x3F, 0x1F, 0x28, 0x28, 0x0A, 0x27, 0x04, 0x81}},
        {0x56, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x64, 0x01, 0x01, 0x00, 0x7B, 0x02, 0xC9,
                0x02, 0x89, 0x02, 0x0E, 0x02, 0x2F, 0x03, 0x01, 0x00, 0x60, 0x02, 0xC9, 0x02,
                0x8A, 0x02, 0x14, 0x02, 0x2F, 0x03, 0x01, 0x00, 0x04, 0x34, 0x6B, 0x3D}},
        {0x80, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x77, 0x77, 0xEE, 0xEE, 0xEE, 0xCE, 0x77, 0x77,
                0x18, 0x16, 0x11, 0x05, 0x00, 0x00, 0x18, 0x16, 0x11, 0x05, 0x00, 0x00, 0x07,
                0x00, 0x12, 0x00, 0x00, 0x00, 0x07, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    return blocks;
}

std::string MemoryWriteText(unsigned address, unsigned value) {
    char text[11];
    std::snprintf(text, sizeof text, "82%02X55%02X%02X", address, value,
                  (0x82 + address + 0x55 + value) & 0xFFU);
    return text;
}

TEST(CoinDataFrames, IsRebuiltExactlyFromTheMemoryContents) {
    std::vector<std::string> rebuilt;
    for (const MemoryBlock& block : ExpectedMemory()) {
        for (std::size_t i = 0; i < block.values.size(); ++i) {
            rebuilt.push_back(
                MemoryWriteText(block.firstAddress + static_cast<unsigned>(i), block.values[i]));
        }
        rebuilt.emplace_back("890102038F");
    }
    ASSERT_EQ(rebuilt.size(), 187U);
    ASSERT_EQ(CoinDataFrameCount(), 187U);
    for (std::size_t i = 0; i < rebuilt.size(); ++i) {
        EXPECT_EQ(CoinDataFrameAt(i), rebuilt[i]) << "position " << i;
    }
}

// The block ends are checked where the image is rebuilt above.
TEST(CoinDataFrames, KnownEntriesAndTheEndOfTheImage) {
    EXPECT_EQ(CoinDataFrameAt(0), "820055D2A9");
    EXPECT_EQ(CoinDataFrameAt(84), "82545581AC");
    EXPECT_EQ(CoinDataFrameAt(86), "825655012E");
    EXPECT_EQ(CoinDataFrameAt(123), "827B553D8F");
    EXPECT_EQ(CoinDataFrameAt(125), "8280550057");
    EXPECT_EQ(CoinDataFrameAt(185), "82BC550093");
    EXPECT_THROW(CoinDataFrameAt(187), std::out_of_range);
}

TEST(CoinDataFrames, EveryChannelRecordCarriesItsPulseCount) {
    // Six seven-byte channel records per bank; the seventh byte is the channel's output pulses:
    // 1 rouble 1, 2 roubles 2, both 10-rouble issues 8, both 5-rouble issues 4.
    const unsigned pulses[6] = {1, 2, 8, 8, 4, 4};
    for (unsigned bankStart : {0x00U, 0x2AU}) {
        for (unsigned channel = 0; channel < 6; ++channel) {
            const unsigned address = bankStart + channel * 7 + 6;
            const DeviceFrame frame =
                DecodeFrameText(CoinDataFrameAt(address));  // block 1: pos == addr
            EXPECT_EQ(frame.P1(), address);
            EXPECT_EQ(frame.P3(), pulses[channel])
                << "bank at " << bankStart << ", channel " << channel + 1;
        }
    }
}

}  // namespace
}  // namespace lirandol
