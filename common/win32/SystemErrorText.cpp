// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SystemErrorText.h"

#include <windows.h>

#include "common/win32/WideText.h"

namespace lirandol {

std::string SystemErrorText(int code) {
    // Language 0: the thread's, then the user's own language, as the rest of Windows speaks it.
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = length > 0 ? std::wstring(text, length) : std::wstring();
    ::LocalFree(text);
    // The system's texts end with a full stop and a line break; the brackets hold neither.
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.' ||
                             wide.back() == L' ')) {
        wide.pop_back();
    }
    return wide.empty() ? "код " + std::to_string(code) : WideToUtf8(wide);
}

std::string SystemErrorText(const std::error_code& code) {
    return code.category() == std::system_category() ? SystemErrorText(code.value())
                                                     : code.message();
}

}  // namespace lirandol
