// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/win32/WindowControls.h"

#include <commctrl.h>

#include "common/win32/WideText.h"

namespace lirandol {

// An already registered class is left as it is, so a second call with the same name keeps the
// first procedure. The icon is resource 1 of the executable.
void RegisterWindowClass(const wchar_t* className, WNDPROC procedure) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(GetModuleHandleW(nullptr), className, &existing)) {
        return;
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
}

// Reads the screen's vertical logical dpi and falls back to 96 when no screen DC is available or
// the value is not positive, so the scale is then the identity. At 120 dpi, scale(100) =
// MulDiv(100, 120, 96) = 125.
DpiScale ScreenScale() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return DpiScale{dpi > 0 ? dpi : 96};
}

// The height is in design pixels and is scaled before the font is made. At 144 dpi, a height of 8
// becomes 12 screen pixels.
HFONT CreateWindowFont(std::string_view face, int characterHeight, DpiScale scale) {
    return CreatePixelFont(face, scale(characterHeight));
}

HFONT CreatePixelFont(std::string_view face, int pixels) {
    const std::wstring name = Utf8ToWide(face);
    // A negative height asks for the character height, as the font's em size.
    return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, name.c_str());
}

namespace {

struct ClassAndStyle {
    const wchar_t* className;
    DWORD style;
};

// Turns the layout's kind and flags into a window class and style. A kind the switch does not name
// becomes a plain static.
ClassAndStyle ControlClass(const ControlLayout& layout) {
    DWORD style = WS_CHILD | WS_VISIBLE;
    // A progress bar never takes the focus, so Tab passes over it; its place in the order stays.
    if (layout.tabOrder && layout.kind != ControlKind::ProgressBar) {
        style |= WS_TABSTOP;
    }
    // The control is created disabled, and enabling it is left to its window's code.
    if (layout.Has(kDisabledAtStart)) {
        style |= WS_DISABLED;
    }
    switch (layout.kind) {
        case ControlKind::Label:
            return {L"STATIC",
                    style | (layout.Has(kCentredText) ? SS_CENTER : SS_LEFT) | SS_NOPREFIX};
        case ControlKind::PushButton:
            return {L"BUTTON", style | BS_PUSHBUTTON};
        case ControlKind::SpeedButton:
            // A static never takes the focus; SS_NOTIFY makes it report clicks.
            return {L"STATIC", style | SS_OWNERDRAW | SS_NOTIFY};
        case ControlKind::ProgressBar:
            return {PROGRESS_CLASSW, style};
        // A memo is read-only unless kEditable is set. Without kWordWrap it scrolls sideways, so
        // long lines are not wrapped.
        case ControlKind::Memo: {
            style |= WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
            if (!layout.Has(kEditable)) {
                style |= ES_READONLY;
            }
            if (!layout.Has(kWordWrap)) {
                style |= WS_HSCROLL | ES_AUTOHSCROLL;
            }
            return {L"EDIT", style};
        }
    }
    return {L"STATIC", style};
}

}  // namespace

// The id is passed in the menu parameter, as child windows take their id there. A failed creation
// returns null before the font is set. The font must be set before the label is sized, because the
// sizing measures with the font the control reports through WM_GETFONT.
HWND CreateOneControl(HWND parent, const ControlLayout& layout, int id, DpiScale scale,
                      HFONT font) {
    const ClassAndStyle kind = ControlClass(layout);
    const std::wstring text = Utf8ToWide(layout.text);
    const DWORD exStyle = layout.kind == ControlKind::Memo ? WS_EX_CLIENTEDGE : 0;
    HWND control = CreateWindowExW(
        exStyle, kind.className, text.c_str(), kind.style, scale(layout.left), scale(layout.top),
        scale(layout.width), scale(layout.height), parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) {
        return nullptr;
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (layout.Has(kSizedToText)) {
        SizeLabelToText(control);
    }
    return control;
}

// The buffer has room for the terminating null. The result is cut to the count actually copied, so
// a failure gives an empty string rather than trailing nulls.
std::string ControlText(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return WideToUtf8(text);
}

void SetControlText(HWND control, std::string_view text) {
    SetWindowTextW(control, Utf8ToWide(text).c_str());
}

namespace {

struct TextExtent {
    int width;
    int lineHeight;
};

// Selects the font into the control's DC and measures the whole text as one line; the line height
// comes from the font's tmHeight. Empty text keeps the zero-initialised width of 0 but still
// reports the line height. The old object is selected back before the DC is released.
TextExtent MeasureText(HWND control, HFONT font) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    if (length > 0) {
        GetTextExtentPoint32W(dc, text.c_str(), length, &size);
    }
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return {static_cast<int>(size.cx), static_cast<int>(metrics.tmHeight)};
}

}  // namespace

int TextWidthIn(HWND control, HFONT font) {
    return MeasureText(control, font).width;
}

// Measures with the font the label already holds, so it is only correct once WM_SETFONT has been
// sent.
void SizeLabelToText(HWND label) {
    const TextExtent extent =
        MeasureText(label, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    // An empty label keeps the height of a line, as a label of one blank would.
    SetWindowPos(label, nullptr, 0, 0, extent.width, extent.lineHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Paints the button face with a raised edge and centres the text on one line. The text turns grey
// while the control is disabled; the item's state is not read, so a click draws no pressed look.
void DrawSpeedButton(const DRAWITEMSTRUCT& item) {
    RECT area = item.rcItem;
    FillRect(item.hDC, &area, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(item.hDC, &area, EDGE_RAISED, BF_RECT);
    const int length = GetWindowTextLengthW(item.hwndItem);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(item.hwndItem, text.data(), length + 1);
    SetBkMode(item.hDC, TRANSPARENT);
    const bool enabled = IsWindowEnabled(item.hwndItem) != FALSE;
    SetTextColor(item.hDC, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawTextW(item.hDC, text.c_str(), length, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// AdjustWindowRectEx grows the client rectangle by the frame that `style` adds. The result is then
// centred: a frame 320 wide on a 1920-wide screen gives left = (1920 - 320) / 2 = 800. A window
// larger than the area gets a negative offset and starts before the area's edge.
RECT CentredWindowRect(DWORD style, DWORD exStyle, int clientWidth, int clientHeight,
                       const RECT* around) {
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT centre{};
    if (around != nullptr) {
        centre = *around;
    } else {
        centre = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    const int left = centre.left + (centre.right - centre.left - width) / 2;
    const int top = centre.top + (centre.bottom - centre.top - height) / 2;
    return RECT{left, top, left + width, top + height};
}

}  // namespace lirandol
