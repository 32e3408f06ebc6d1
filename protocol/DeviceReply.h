// SPDX-License-Identifier: GPL-3.0-or-later
// Recognition of the frame the EU2 sends on its own once its port has been opened.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lirandol {

inline constexpr std::size_t kReceiveBufferSize = 256;

// What the receive handler reads into; cleared to zero before every read, so that positions the
// read did not fill hold zero.
using ReceiveBuffer = std::array<std::uint8_t, kReceiveBufferSize>;

// Whether a reply frame starts at some offset below Count: a 0x98 byte whose fifth byte equals
// the sum of the first four added as plain integers (not reduced modulo 256). No offset whose five
// bytes would run past the end of the buffer is tried, whatever Count says. Nothing is kept from
// one call to the next.
bool FindDeviceReply(const ReceiveBuffer& Buffer, std::size_t Count);

}  // namespace lirandol
