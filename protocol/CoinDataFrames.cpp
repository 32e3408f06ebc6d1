// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/CoinDataFrames.h"

#include <stdexcept>
#include <utility>

#include "protocol/CoinDataRules.h"

namespace lirandol {

namespace {

// Instantiated once per position, so that a broken entry is named in the compiler's message as
// CoinDataEntryAtPosition<N>, together with the rule it breaks.
template <std::size_t Position>
struct CoinDataEntryAtPosition {
    // The position is a template argument, so each entry's text is read and checked at compile
    // time, and a failing entry's position appears in the error.
    static constexpr std::string_view kText = CoinDataFrames[Position];
    static_assert(IsFrameText(kText), "coin-data entry must be ten upper-case hexadecimal digits");
    static_assert(IsBlockEndPosition(Position) == IsBlockEndText(kText),
                  "coin-data block ends belong at positions 85, 124 and 186, and nowhere else");
    // Block ends are exempt from the memory-write checks, because the previous assertion already
    // fixes their text.
    static_assert(IsBlockEndPosition(Position) || IsWellFormedMemoryWrite(kText),
                  "coin-data memory write needs code 0x82, P2 0x55 and the modulo-256 checksum");
    static_assert(IsBlockEndPosition(Position) || HasExpectedAddress(Position, kText),
                  "coin-data memory write has the wrong address for its position in its block");
    // Reading kChecked instantiates the class, which evaluates the assertions above; its value is
    // always true.
    static constexpr bool kChecked = true;
};

template <std::size_t... Positions>
constexpr bool CheckAllEntries(std::index_sequence<Positions...> /*unused*/) {
    // The fold reads kChecked for every position, instantiating CoinDataEntryAtPosition<0> through
    // <186>, and the first failing assertion stops the build.
    return (CoinDataEntryAtPosition<Positions>::kChecked && ...);
}

static_assert(CoinDataFrames.size() == 187, "the coin-data image has 187 entries");
// make_index_sequence<187> supplies the positions 0 through 186.
static_assert(CheckAllEntries(std::make_index_sequence<kCoinDataFrameCount>{}));

}  // namespace

std::string_view CoinDataFrameAt(std::size_t position) {
    // Position 187 or more throws; 186, the last block end, is the highest accepted.
    if (position >= CoinDataFrames.size()) {
        throw std::out_of_range("coin-data position past the end of the image");
    }
    return CoinDataFrames[position];
}

}  // namespace lirandol
