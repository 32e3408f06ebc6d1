// SPDX-License-Identifier: GPL-3.0-or-later
// The reply rule read plainly, as the fuzz targets' reference: written apart from the recogniser
// so that the two can only agree by both being right.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lirandol::fuzz {

// Whether some offset i with i < count, whose five bytes all lie inside the 256-byte buffer,
// holds 0x98 followed by three bytes and then their sum with the 0x98, as a plain integer.
inline bool ReferenceFindsReply(const std::uint8_t (&buffer)[256], std::size_t count) {
    for (std::size_t i = 0; i < 256; ++i) {
        const bool offsetAsked = i < count;
        const bool fitsInBuffer = i + 4 <= 255;
        if (!offsetAsked || !fitsInBuffer) {
            continue;
        }
        const int sum = 0x98 + buffer[i + 1] + buffer[i + 2] + buffer[i + 3];
        if (buffer[i] == 0x98 && sum == buffer[i + 4]) {
            return true;
        }
    }
    return false;
}

}  // namespace lirandol::fuzz
