// SPDX-License-Identifier: GPL-3.0-or-later
// The text of the version history window: which version this is and what the built-in coin-data
// image does (pulses per coin, the coins accepted, the two trained banks and six channels, advice
// on choosing a bank).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace lirandol {

inline constexpr std::size_t kHistoryLineCount = 74;

// The lines, UTF-8, without line ends; trailing blanks belong to the line.
std::span<const std::string_view> HistoryLines();

// The lines joined with "\n"; the last line ends the text, with no line end after it.
std::string HistoryText();

}  // namespace lirandol
