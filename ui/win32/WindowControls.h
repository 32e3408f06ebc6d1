// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the controls of a window from the shared control table, in plain Win32 and comctl32,
// scaled from 96 dpi to the screen's.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "ui/FormLayout.h"

namespace lirandol {

// Private messages of the program's windows.
inline constexpr UINT kRunHandOversMessage = WM_APP + 1;  // run the port's hand-over calls

// Control ids start above the dialog ids (IDOK, IDCANCEL...) that Enter and Esc send.
inline constexpr int kFirstControlId = 100;

// Registers a top-level window class of this program once: button-face background, the program's
// icon, the arrow cursor.
void RegisterWindowClass(const wchar_t* className, WNDPROC procedure);

// Design pixels (96 dpi) to screen pixels.
struct DpiScale {
    int dpi = 96;
    int operator()(int designPixels) const { return MulDiv(designPixels, dpi, 96); }
};
DpiScale ScreenScale();

// A font of the given face with the given character height (the em size, not the line height).
HFONT CreateWindowFont(std::string_view face, int characterHeight, DpiScale scale);
// The same with the character height in screen pixels.
HFONT CreatePixelFont(std::string_view face, int pixels);

// The width of `control`'s text drawn in `font`, in screen pixels.
int TextWidthIn(HWND control, HFONT font);

struct CreatedControl {
    const ControlLayout* layout;
    HWND handle;
};

// Creates the table's controls as children of `parent`, in tab order first (the order in which
// Tab moves the focus), then the rest; each control's id is kFirstControlId plus its index.
// Fonts come from `fontFor`, which gets the character height a control asks for.
template <typename FontFor>
std::vector<CreatedControl> CreateControls(HWND parent, const WindowLayout& window, DpiScale scale,
                                           FontFor&& fontFor);

// The control's text, to the letter, in UTF-8.
std::string ControlText(HWND control);
void SetControlText(HWND control, std::string_view text);

// Resizes a label to its text, keeping its left and top.
void SizeLabelToText(HWND label);

// Draws a speed button (an owner-drawn static: it never takes the focus) with its text centred.
void DrawSpeedButton(const DRAWITEMSTRUCT& item);

// The rectangle of a window with `style` whose client area is `clientWidth` x `clientHeight`,
// centred on `around` (on the screen when null).
RECT CentredWindowRect(DWORD style, DWORD exStyle, int clientWidth, int clientHeight,
                       const RECT* around);

HWND CreateOneControl(HWND parent, const ControlLayout& layout, int id, DpiScale scale, HFONT font);

template <typename FontFor>
std::vector<CreatedControl> CreateControls(HWND parent, const WindowLayout& window, DpiScale scale,
                                           FontFor&& fontFor) {
    std::vector<const ControlLayout*> order;
    for (const ControlLayout& control : window.controls) {
        order.push_back(&control);
    }
    // Creation order is the tab order: controls with a tab position first, in that order.
    std::stable_sort(order.begin(), order.end(),
                     [](const ControlLayout* a, const ControlLayout* b) {
                         const int ta = a->tabOrder.value_or(1 << 20);
                         const int tb = b->tabOrder.value_or(1 << 20);
                         return ta < tb;
                     });
    std::vector<CreatedControl> created;
    for (const ControlLayout* control : order) {
        const int id = kFirstControlId + static_cast<int>(control - window.controls.data());
        created.push_back(
            {control, CreateOneControl(parent, *control, id, scale, fontFor(control->fontHeight))});
    }
    return created;
}

}  // namespace lirandol
