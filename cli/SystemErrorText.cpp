#include <string>
#include <system_error>

#include "cli/ErrorText.h"

#ifdef _WIN32
#include <windows.h>

#include "common/WideText.h"
#endif

namespace lirandol::cli {

#ifdef _WIN32

std::string SystemErrorText(int code) {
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

#else

std::string SystemErrorText(int code) {
    return std::generic_category().message(code);
}

#endif

}  // namespace lirandol::cli
