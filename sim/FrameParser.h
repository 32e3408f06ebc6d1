// SPDX-License-Identifier: GPL-3.0-or-later
// Splits the bytes an EU2 receives into the frames it understands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/DeviceFrame.h"

namespace lirandol {

// A memory write: code 0x82, P2 0x55, checksum the four bytes added modulo 256.
bool IsMemoryWrite(const DeviceFrame& frame);
// A block end: always 89 01 02 03 8F.
bool IsBlockEnd(const DeviceFrame& frame);

struct ParsedBytes {
    std::vector<DeviceFrame> frames;  // valid frames completed by these bytes, in order
    std::size_t skipped = 0;          // bytes that began no valid frame and were dropped
};

// Frames have no start marker, so the parser keeps the last bytes that could still begin one.
// When five bytes in a row are no valid frame, the first of them is dropped and the search goes
// on from the next byte: after a lost or an extra byte it finds the frames again as soon as
// they line up. Pure: no OS, no time.
class FrameParser {
  public:
    ParsedBytes Feed(std::span<const std::uint8_t> bytes);
    // Forgets a partial frame (a new session begins).
    void Reset() { held_ = 0; }
    // Bytes kept that do not make a whole frame yet.
    std::size_t Held() const { return held_; }

  private:
    std::array<std::uint8_t, kDeviceFrameSize> window_{};
    std::size_t held_ = 0;
};

}  // namespace lirandol
