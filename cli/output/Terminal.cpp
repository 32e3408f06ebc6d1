// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/Terminal.h"

#ifdef _WIN32
#include <windows.h>

#include "cli/output/win32/ConsoleOutput.h"
#else
#include <unistd.h>
#endif

namespace lirandol::cli {

bool StandardErrorIsTerminal() {
#ifdef _WIN32
    // A console, and nothing else: the NUL device is a character device too.
    return IsConsole(GetStdHandle(STD_ERROR_HANDLE));
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

}  // namespace lirandol::cli
