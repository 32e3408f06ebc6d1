// SPDX-License-Identifier: GPL-3.0-or-later
// The five-byte frame that is all the EU2 coin acceptor speaks, and the text form in which the
// built-in image stores frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace lirandol {

inline constexpr std::size_t kDeviceFrameSize = 5;

// Frame kinds, by their code byte.
inline constexpr std::uint8_t kMemoryWriteCode =
    0x82;                                            // to the device: P1 address, P2 0x55, P3 value
inline constexpr std::uint8_t kBlockEndCode = 0x89;  // to the device: always 89 01 02 03 8F
inline constexpr std::uint8_t kReplyCode = 0x98;     // from the device, sent on its own

// Second payload byte of every memory write.
inline constexpr std::uint8_t kMemoryWriteMarker = 0x55;

// Five raw bytes, sent and received in this order: code, P1, P2, P3, checksum. No start marker,
// no length, no escaping.
struct DeviceFrame {
    std::array<std::uint8_t, kDeviceFrameSize> bytes{};

    constexpr std::uint8_t Code() const { return bytes[0]; }
    constexpr std::uint8_t P1() const { return bytes[1]; }
    constexpr std::uint8_t P2() const { return bytes[2]; }
    constexpr std::uint8_t P3() const { return bytes[3]; }
    constexpr std::uint8_t Sum() const { return bytes[4]; }

    friend constexpr bool operator==(const DeviceFrame&, const DeviceFrame&) = default;
};

// The frame the EU2 sends on its own once its port has been opened. Its checksum is the sum of the
// first four bytes as a plain integer, which the recogniser (DeviceReply.h) looks for.
inline constexpr DeviceFrame kReplyFrame{{kReplyCode, 0x01, 0x02, 0x03, 0x9E}};
static_assert(kReplyFrame.Sum() ==
              kReplyFrame.Code() + kReplyFrame.P1() + kReplyFrame.P2() + kReplyFrame.P3());

// The checksum of the frames the system sends: the first four bytes added modulo 256.
constexpr std::uint8_t ReducedSum(const DeviceFrame& frame) {
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < kDeviceFrameSize; ++i) {
        sum += frame.bytes[i];
    }
    return static_cast<std::uint8_t>(sum & 0xFFU);
}

// A stored frame text is ten characters, two hexadecimal digits per byte.
inline constexpr std::size_t kFrameTextLength = 2 * kDeviceFrameSize;

constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// True when the text is exactly ten upper-case hexadecimal digits: the form every stored frame has.
constexpr bool IsFrameText(std::string_view text) {
    if (text.size() != kFrameTextLength) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// Turns a stored frame text into its five bytes: the character pairs at positions 1, 3, 5, 7 and
// 9 (counting from 1), each read as a hexadecimal number of which the low eight bits are kept.
// A text that is not ten hexadecimal digits is refused with std::invalid_argument (in a constant
// expression that refusal is a compile error).
constexpr DeviceFrame DecodeFrameText(std::string_view text) {
    if (text.size() != kFrameTextLength) {
        throw std::invalid_argument("frame text must be ten hexadecimal digits");
    }
    DeviceFrame frame;
    for (std::size_t i = 0; i < kDeviceFrameSize; ++i) {
        const int high = HexDigitValue(text[2 * i]);
        const int low = HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            throw std::invalid_argument("frame text must be ten hexadecimal digits");
        }
        frame.bytes[i] = static_cast<std::uint8_t>(((high << 4) | low) & 0xFF);
    }
    return frame;
}

}  // namespace lirandol
