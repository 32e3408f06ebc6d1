// SPDX-License-Identifier: GPL-3.0-or-later
// Device frames as the bytes a test puts on a line or expects there.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/CoinDataFrames.h"
#include "protocol/DeviceFrame.h"

namespace lirandol::test {

// The acceptor's reply.
inline const std::vector<std::uint8_t> kReply(kReplyFrame.bytes.begin(), kReplyFrame.bytes.end());

// What a complete programming run puts on the line: the 187 frames of the image, in order, nothing
// between them.
inline std::vector<std::uint8_t> ImageBytes() {
    std::vector<std::uint8_t> bytes;
    for (std::string_view text : CoinDataFrames) {
        const DeviceFrame frame = DecodeFrameText(text);
        bytes.insert(bytes.end(), frame.bytes.begin(), frame.bytes.end());
    }
    return bytes;
}

}  // namespace lirandol::test
