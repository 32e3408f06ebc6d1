// SPDX-License-Identifier: GPL-3.0-or-later
// What standard error is: a terminal, where a progress line may rewrite itself, and one that can
// also move its cursor up a line and erase a line, where --all's progress lines are redrawn in
// place and station mode's status line is taken away again.
#pragma once

namespace lirandol::cli {

bool StandardErrorIsTerminal();

// A terminal whose type (TERM) says it has both controls. TERM=dumb, no TERM, or a type the
// system's terminal database does not know have neither: nothing there is sent an escape
// sequence. A Windows console always has them (cli/output/win32/ConsoleOutput.h).
bool StandardErrorMovesCursor();

}  // namespace lirandol::cli
