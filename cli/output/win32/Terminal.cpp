// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/Terminal.h"

#include <windows.h>

#include "cli/output/win32/ConsoleOutput.h"

namespace lirandol::cli {

bool StandardErrorIsTerminal() {
    // A console, and nothing else: the NUL device is a character device too.
    return IsConsole(GetStdHandle(STD_ERROR_HANDLE));
}

bool StandardErrorMovesCursor() {
    return StandardErrorIsTerminal();
}

}  // namespace lirandol::cli
