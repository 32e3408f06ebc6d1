// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/DeviceReply.h"

#include "protocol/DeviceFrame.h"

namespace lirandol {

bool FindDeviceReply(const ReceiveBuffer& Buffer, std::size_t Count) {
    // Offsets stop at 251 whatever Count says, because five bytes must fit in the 256-byte buffer.
    for (std::size_t i = 0; i < Count && i + kDeviceFrameSize <= Buffer.size(); ++i) {
        if (Buffer[i] != kReplyCode) {
            continue;
        }
        // Unsigned arithmetic keeps the sum unreduced, so 98 01 02 03 9E matches, but a frame
        // whose sum exceeds 255 never can.
        const unsigned sum = unsigned{Buffer[i]} + Buffer[i + 1] + Buffer[i + 2] + Buffer[i + 3];
        if (sum == Buffer[i + 4]) {
            return true;
        }
    }
    return false;
}

}  // namespace lirandol
