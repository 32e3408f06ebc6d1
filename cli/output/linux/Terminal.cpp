// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/Terminal.h"

#include <unistd.h>

namespace lirandol::cli {

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

}  // namespace lirandol::cli
