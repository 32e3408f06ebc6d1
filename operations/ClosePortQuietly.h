// SPDX-License-Identifier: GPL-3.0-or-later
// Closing a port on the way out of a failed action.
#pragma once

#include "link/TBComPort.h"

namespace lirandol {

// Closes the port if it is open; an error while closing is dropped, so that the error that ended
// the action is the one the user sees.
void ClosePortQuietly(TBComPort& port) noexcept;

}  // namespace lirandol
