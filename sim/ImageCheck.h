// SPDX-License-Identifier: GPL-3.0-or-later
// Whether an acceptor's memory holds the built-in coin-data image.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace lirandol {

inline constexpr std::size_t kAcceptorMemorySize = 256;
using AcceptorMemory = std::array<std::uint8_t, kAcceptorMemorySize>;

// The addresses that the image's memory writes set and that hold another value, in increasing
// order; empty when the memory matches the image. Addresses the image does not write are not
// looked at.
std::vector<std::uint8_t> ImageMismatches(const AcceptorMemory& memory);

inline bool MemoryMatchesImage(const AcceptorMemory& memory) {
    return ImageMismatches(memory).empty();
}

}  // namespace lirandol
