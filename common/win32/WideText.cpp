// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/win32/WideText.h"

#include <windows.h>

#include <climits>

#include "common/Utf8.h"

namespace lirandol {

namespace {

// Checked here rather than left to the system: Windows XP takes no flag that makes the UTF-16 to
// UTF-8 conversion refuse a lone surrogate, and the answer must not depend on the version.
bool IsValidUtf8(std::string_view text) {
    for (std::size_t position = 0; position < text.size();) {
        const Utf8Char c = DecodeUtf8At(text, position);
        if (!c.valid) {
            return false;
        }
        position += c.length;
    }
    return true;
}

bool IsHighSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Every surrogate in a pair, high then low.
bool IsValidUtf16(std::wstring_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            ++i;
        } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) {
    if (text.empty() || text.size() > INT_MAX || !IsValidUtf8(text)) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int needed =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (needed <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), needed);
    return wide;
}

std::string WideToUtf8(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX || !IsValidUtf16(text)) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // No flags: CP_UTF8 takes none but WC_ERR_INVALID_CHARS, which XP refuses; the text is
    // known to be valid by now.
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return {};
    }
    std::string narrow(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), needed, nullptr, nullptr);
    return narrow;
}

}  // namespace lirandol
