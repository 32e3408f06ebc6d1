// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/win32/HistoryUnit.h"

#include <string>

#include "common/win32/WideText.h"
#include "ui/HistoryFormLayout.h"
#include "ui/HistoryText.h"
#include "ui/win32/WindowControls.h"

namespace lirandol {

namespace {

// The same name registers the class and creates the window from it.
constexpr wchar_t kClassName[] = L"THistoryForm";
// A single fixed border with a title bar: it can be moved and closed, not sized.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

// The edit control wants Windows line ends.
std::wstring MemoText() {
    // Each LF gains a CR before it, so "a\nb" becomes "a\r\nb".
    std::wstring text;
    for (wchar_t c : Utf8ToWide(HistoryText())) {
        if (c == L'\n') {
            text += L'\r';
        }
        text += c;
    }
    return text;
}

}  // namespace

// The window is created hidden and at first centred by size alone. Show places it over the owner
// each time it is shown again.
THistoryForm::THistoryForm(HWND owner) : owner_(owner) {
    RegisterWindowClass(kClassName, &THistoryForm::WindowProc);
    const DpiScale scale = ScreenScale();
    const RECT frame = CentredWindowRect(kStyle, 0, scale(kHistoryFormLayout.clientWidth),
                                         scale(kHistoryFormLayout.clientHeight), nullptr);
    const std::wstring caption = Utf8ToWide(kHistoryFormLayout.caption);
    Handle = CreateWindowExW(0, kClassName, caption.c_str(), kStyle, frame.left, frame.top,
                             frame.right - frame.left, frame.bottom - frame.top, owner, nullptr,
                             GetModuleHandleW(nullptr), this);
    font_ = CreateWindowFont(kHistoryFormLayout.fontName, kHistoryFormLayout.fontHeight, scale);
    // The callback ignores the requested height, so every control gets font_.
    const auto controls =
        CreateControls(Handle, kHistoryFormLayout, scale, [this](int) { return font_; });
    // The layout's first control is taken to be the memo.
    Memo1 = controls.front().handle;
    SetWindowTextW(Memo1, MemoText().c_str());
}

// Handle may be null if creation failed. The font is deleted only after the window that uses it is
// gone.
THistoryForm::~THistoryForm() {
    if (Handle != nullptr && IsWindow(Handle)) {
        DestroyWindow(Handle);
    }
    DeleteObject(font_);
}

// The window is placed only when it is hidden, so a shown window the user has moved stays where it
// is.
void THistoryForm::Show() {
    if (!IsWindowVisible(Handle)) {
        RECT ownerRect{};
        GetWindowRect(owner_, &ownerRect);
        RECT client{};
        GetClientRect(Handle, &client);
        // The client origin is always 0,0, so right and bottom are the client's width and height.
        const RECT frame = CentredWindowRect(kStyle, 0, client.right, client.bottom, &ownerRect);
        SetWindowPos(Handle, nullptr, frame.left, frame.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(Handle, SW_SHOW);
    }
    SetForegroundWindow(Handle);
    BringWindowToTop(Handle);
    SetFocus(Memo1);
}

LRESULT CALLBACK THistoryForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        ShowWindow(window, SW_HIDE);  // hidden, never destroyed, until the program ends
        return 0;
    }
    if (message == WM_SETFOCUS) {
        // The window's one control, the memo, takes the focus whenever the window gets it.
        if (HWND memo = GetWindow(window, GW_CHILD)) {
            SetFocus(memo);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace lirandol
