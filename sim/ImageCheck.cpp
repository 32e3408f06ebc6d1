// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/ImageCheck.h"

#include "protocol/CoinDataFrames.h"
#include "protocol/DeviceFrame.h"

namespace lirandol {

std::vector<std::uint8_t> ImageMismatches(const AcceptorMemory& memory) {
    // The value each address ends with: a later write to the same address wins.
    std::array<int, kAcceptorMemorySize> expected{};
    expected.fill(-1);
    for (const std::string_view text : CoinDataFrames) {
        const DeviceFrame frame = DecodeFrameText(text);
        if (frame.Code() == kMemoryWriteCode) {
            expected[frame.P1()] = frame.P3();
        }
    }
    std::vector<std::uint8_t> mismatches;
    for (std::size_t address = 0; address < kAcceptorMemorySize; ++address) {
        if (expected[address] >= 0 && memory[address] != expected[address]) {
            mismatches.push_back(static_cast<std::uint8_t>(address));
        }
    }
    return mismatches;
}

}  // namespace lirandol
