// SPDX-License-Identifier: GPL-3.0-or-later
// Text at the Win32 boundary: the program keeps UTF-8, the wide-character API takes UTF-16, so
// that port names and the Russian texts come through right on every system code page.
#pragma once

#include <string>
#include <string_view>

namespace lirandol {

// Invalid input (which UTF-8 text from this program never is) gives an empty result.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace lirandol
