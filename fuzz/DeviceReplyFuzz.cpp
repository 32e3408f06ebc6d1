// SPDX-License-Identifier: GPL-3.0-or-later
// FindDeviceReply over any buffer and any count, against the plain reference of the rule.
//
// Input: two bytes of count (little-endian, 0 to 65535, so mostly far above the buffer's 256),
// then the bytes a read put into the buffer (at most 256; the rest stays zero, as after a short
// read).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/ReplyReference.h"
#include "protocol/DeviceReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t count = data[0] | (std::size_t{data[1]} << 8);
    // On the heap and exactly 256 bytes long, so that AddressSanitizer catches any read past it.
    auto buffer = std::make_unique<lirandol::ReceiveBuffer>();
    std::memcpy(buffer->data(), data + 2, std::min(size - 2, buffer->size()));

    std::uint8_t plain[256];
    std::memcpy(plain, buffer->data(), sizeof plain);
    if (lirandol::FindDeviceReply(*buffer, count) !=
        lirandol::fuzz::ReferenceFindsReply(plain, count)) {
        std::abort();
    }
    return 0;
}
