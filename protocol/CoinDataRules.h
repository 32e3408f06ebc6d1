// SPDX-License-Identifier: GPL-3.0-or-later
// The rules every entry of the coin-data image obeys, as constant expressions, so that the table
// is checked by the compiler and the same rules serve the tests.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "protocol/DeviceFrame.h"

namespace lirandol {

// One contiguous run of memory writes, closed by a block end.
struct CoinDataBlock {
    std::size_t firstPosition;  // position of the block's first memory write
    std::size_t endPosition;    // position of the block end that closes it
    std::uint8_t firstAddress;  // address written by the first memory write
};

inline constexpr std::array<CoinDataBlock, 3> kCoinDataBlocks = {{
    {0, 85, 0x00},
    {86, 124, 0x56},
    {125, 186, 0x80},
}};

inline constexpr std::string_view kBlockEndText = "890102038F";

constexpr bool IsBlockEndPosition(std::size_t position) {
    for (const CoinDataBlock& block : kCoinDataBlocks) {
        if (block.endPosition == position) {
            return true;
        }
    }
    return false;
}

constexpr bool IsBlockEndText(std::string_view text) {
    return text == kBlockEndText;
}

constexpr bool IsWellFormedMemoryWrite(std::string_view text) {
    if (!IsFrameText(text)) {
        return false;
    }
    const DeviceFrame frame = DecodeFrameText(text);
    return frame.Code() == kMemoryWriteCode && frame.P2() == kMemoryWriteMarker &&
           frame.Sum() == ReducedSum(frame);
}

// The address a memory write at this position must carry: addresses rise by one within a block.
constexpr int ExpectedAddressAt(std::size_t position) {
    for (const CoinDataBlock& block : kCoinDataBlocks) {
        if (position >= block.firstPosition && position < block.endPosition) {
            return block.firstAddress + static_cast<int>(position - block.firstPosition);
        }
    }
    return -1;
}

constexpr bool HasExpectedAddress(std::size_t position, std::string_view text) {
    return IsFrameText(text) && DecodeFrameText(text).P1() == ExpectedAddressAt(position);
}

}  // namespace lirandol
