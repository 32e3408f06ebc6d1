// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/HostName.h"

#include <unistd.h>

namespace lirandol::cli {

std::string HostName() {
    char name[256] = {};
    // One byte is held back and stays zero, so a name cut to fit still ends in a terminator.
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

}  // namespace lirandol::cli
