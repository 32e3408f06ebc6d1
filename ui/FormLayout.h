// SPDX-License-Identifier: GPL-3.0-or-later
// The types in which both desktop front ends describe their windows: a window's own properties and
// a table of its controls. Positions and sizes are in pixels for a 96 pixels-per-inch screen; each
// front end scales them to the screen it draws on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lirandol {

enum class ControlKind {
    Label,        // static text
    PushButton,   // an ordinary button that can take the keyboard focus
    SpeedButton,  // a flat tool button that never takes the keyboard focus
    ProgressBar,  // a bar with a position between 0 and its maximum, no text
    Memo,         // a multi-line text box
};

// Properties beyond kind, geometry and text. Combine with |.
enum ControlFlag : std::uint32_t {
    kNoFlags = 0,
    kSizedToText = 1u << 0,      // a label that resizes itself to its text, keeping its left, top
    kCentredText = 1u << 1,      // text centred in the control's fixed width
    kRedText = 1u << 2,          // red text on the button-face background
    kNeverTakesFocus = 1u << 3,  // clicking it leaves the focus where it was
    kDisabledAtStart = 1u << 4,  // disabled when the window opens
    kVerticalScrollBar = 1u << 5,
    kWordWrap = 1u << 6,
    kEditable = 1u << 7,
};

struct ControlLayout {
    std::string_view name;  // the window field that holds the control
    ControlKind kind;
    int left;
    int top;
    int width;  // for kSizedToText, the size at design; the text decides on the screen
    int height;
    std::string_view text;        // UTF-8; empty for a control without text
    std::optional<int> tabOrder;  // none: the control is not in the tab order
    int fontHeight;               // character height in pixels (the em size, not the line height)
    std::uint32_t flags;

    constexpr bool Has(ControlFlag flag) const { return (flags & flag) != 0; }
    constexpr int Right() const { return left + width; }
};

struct WindowLayout {
    std::string_view caption;
    int clientWidth;
    int clientHeight;
    bool hasTitleBar;  // false: no border and no title bar, so it can be neither moved nor sized
    std::string_view fontName;
    int fontHeight;
    std::span<const ControlLayout> controls;
};

// The control named `name`, or nothing.
constexpr const ControlLayout* FindControl(const WindowLayout& window, std::string_view name) {
    for (const ControlLayout& control : window.controls) {
        if (control.name == name) {
            return &control;
        }
    }
    return nullptr;
}

}  // namespace lirandol
