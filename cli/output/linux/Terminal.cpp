// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/Terminal.h"

#include <term.h>
#include <unistd.h>

namespace lirandol::cli {

namespace {

bool HasString(const char* capability) {
    const char* value = tigetstr(capability);
    return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

}  // namespace

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

bool StandardErrorMovesCursor() {
    if (!StandardErrorIsTerminal()) {
        return false;
    }
    // The terminal database's entry for TERM, read once: an unknown or missing TERM is no error
    // here, only a terminal without the controls.
    static const bool moves = [] {
        int error = 0;
        if (setupterm(nullptr, STDERR_FILENO, &error) != 0) {  // curses.h names 0 OK
            return false;
        }
        return HasString("cuu1") && HasString("el");
    }();
    return moves;
}

}  // namespace lirandol::cli
