// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/ClosePortQuietly.h"

#include <exception>

#include "link/PortCommand.h"

namespace lirandol {

void ClosePortQuietly(TBComPort& port) noexcept {
    try {
        PortCommand(port, port.Port(), "DONE");
    } catch (const std::exception&) {
        // The port stays open; the next "DONE" tries again.
    }
}

}  // namespace lirandol
