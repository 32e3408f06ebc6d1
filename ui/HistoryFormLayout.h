// SPDX-License-Identifier: GPL-3.0-or-later
// The version history window, HistoryForm: its properties and its one control, shared by the Qt
// and the Win32 front ends. It is shown centred over the main window; its text is HistoryText().
#pragma once

#include <array>

#include "ui/FormLayout.h"
#include "ui/MainFormLayout.h"

namespace lirandol {

inline constexpr std::array<ControlLayout, 1> kHistoryFormControls = {{
    {"Memo1", ControlKind::Memo, 8, 8, 410, 277, "", 0, kSmallFontHeight,
     kVerticalScrollBar | kWordWrap | kEditable},
}};

inline constexpr WindowLayout kHistoryFormLayout = {
    "Lirandol. История версий", 428, 295, true, kWindowFontName, kSmallFontHeight,
    kHistoryFormControls,
};

}  // namespace lirandol
