// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/win32/ShowErrorBox.h"

#include <utility>

#include "common/win32/WideText.h"
#include "ui/ErrorBox.h"

namespace lirandol {

namespace {

// A function-local static, so the hook stored by SetErrorBoxHookForTests is the one ShowErrorBox
// reads; it stays empty until a hook is set.
ErrorBoxHook& Hook() {
    static ErrorBoxHook hook;
    return hook;
}

}  // namespace

// GetModuleFileNameW returns the buffer size when the path is cut short, so the buffer doubles
// (260, 520, …) until the count it returns is smaller than the buffer.
std::string ThisApplicationTitle() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (got < path.size()) {
            path.resize(got);
            break;
        }
        path.resize(path.size() * 2);
    }
    return ApplicationTitle(WideToUtf8(path));
}

// While a hook is set, it gets the converted text, title and type and no message box appears.
void ShowErrorBox(HWND owner, std::string_view message) {
    const std::wstring text = Utf8ToWide(ErrorBoxText(message));
    const std::wstring title = Utf8ToWide(ThisApplicationTitle());
    const UINT type = MB_ICONERROR | MB_OK;
    if (Hook()) {
        Hook()(text, title, type);
        return;
    }
    MessageBoxW(owner, text.c_str(), title.c_str(), type);
}

void SetErrorBoxHookForTests(ErrorBoxHook hook) {
    Hook() = std::move(hook);
}

}  // namespace lirandol
