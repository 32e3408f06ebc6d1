// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/TerminalColumns.h"

#include <windows.h>

#include <algorithm>

namespace lirandol {

std::size_t StandardOutputColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0) {
        return kColumnsOffTerminal;
    }
    // A character in the console's last column moves the cursor on to the next line at once, so a
    // line that filled the window would leave an empty one after it.
    const int visible = info.srWindow.Right - info.srWindow.Left;
    return std::max<std::size_t>(visible > 0 ? static_cast<std::size_t>(visible) : 0,
                                 kFewestColumns);
}

}  // namespace lirandol
