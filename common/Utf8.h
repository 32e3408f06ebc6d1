// SPDX-License-Identifier: GPL-3.0-or-later
// Just enough UTF-8 for the error box's rules: stepping over characters, and lower case for the
// scripts a file name of ours may be written in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lirandol {

struct Utf8Char {
    char32_t codePoint;  // for a byte that starts no valid sequence, the byte's own value
    std::size_t length;  // bytes taken, at least 1
    bool valid;
};

// The character that starts at `position` (which must be inside `text`).
Utf8Char DecodeUtf8At(std::string_view text, std::size_t position);

// The last character of a non-empty text.
Utf8Char LastUtf8Char(std::string_view text);

void AppendUtf8(std::string& out, char32_t codePoint);

// Lower case of Latin (Basic, Latin-1, Extended-A), Greek and Cyrillic capitals; every other
// character is returned unchanged. Fixed tables rather than the C locale, so the answer does not
// depend on the user's settings.
char32_t LowerCodePoint(char32_t codePoint);

}  // namespace lirandol
