// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/TerminalColumns.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace lirandol {

std::size_t StandardOutputColumns() {
    winsize size{};
    if (isatty(STDOUT_FILENO) != 1 || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 ||
        size.ws_col == 0) {
        return kColumnsOffTerminal;  // a pseudo-terminal whose size nobody set reports 0
    }
    return std::max<std::size_t>(size.ws_col, kFewestColumns);
}

}  // namespace lirandol
