// SPDX-License-Identifier: GPL-3.0-or-later
// The main window, MainForm: its properties and the table of its controls, shared by the Qt and
// the Win32 front ends. The receive-side serial port object eu2ComPort is not visible and so has
// no row here.
#pragma once

#include <array>
#include <string_view>

#include "ui/FormLayout.h"

namespace lirandol {

inline constexpr std::string_view kWindowFontName = "Tahoma";
inline constexpr int kMainFontHeight = 27;
inline constexpr int kSmallFontHeight = 11;

inline constexpr std::array<ControlLayout, 8> kMainFormControls = {{
    {"Label1",
     ControlKind::Label,
     8,
     8,
     419,
     33,
     "Lirandol от 22/05/2010",
     {},
     kMainFontHeight,
     kSizedToText},
    {"Label2",
     ControlKind::Label,
     8,
     49,
     410,
     13,
     "Coded by Ostrel      Special for Mirobel",
     {},
     kSmallFontHeight,
     kCentredText},
    {"FindPortButton", ControlKind::PushButton, 8, 72, 209, 65, "Найти порт", 0, kMainFontHeight,
     kNoFlags},
    {"PortNameLabel",
     ControlKind::Label,
     240,
     88,
     13,
     33,
     "?",
     {},
     kMainFontHeight,
     kSizedToText | kRedText},
    {"SpeedButton1",
     ControlKind::SpeedButton,
     395,
     72,
     23,
     65,
     "?",
     {},
     kMainFontHeight,
     kNeverTakesFocus},
    {"ProgressBar", ControlKind::ProgressBar, 8, 143, 410, 35, "", 3, kMainFontHeight, kNoFlags},
    {"ProgButton", ControlKind::PushButton, 8, 184, 209, 65, "Прошить", 1, kMainFontHeight,
     kDisabledAtStart},
    {"ExitButton", ControlKind::PushButton, 240, 184, 178, 66, "Выход", 2, kMainFontHeight,
     kNoFlags},
}};

// The main window has no title bar: its caption shows only in the task bar and the window list,
// where it names the program.
inline constexpr std::string_view kMainFormCaption = "Lirandol";

inline constexpr WindowLayout kMainFormLayout = {
    kMainFormCaption, 434, 262, false, kWindowFontName, kMainFontHeight, kMainFormControls,
};

}  // namespace lirandol
