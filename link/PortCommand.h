// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and closing the acceptor's port with the device's line settings.
#pragma once

#include <string>

#include "link/TBComPort.h"

namespace lirandol {

// "INIT": when no port is open, names the port, and unless the name is "NONE" or empty opens it at
// 9600 8N1 and clears both buffers; when one is open, nothing. "DONE": closes an open port.
// Anything else does nothing. Errors of the port object pass straight through.
void PortCommand(TBComPort& port, const std::string& PortName, const std::string& Command);

// The stored settings of the acceptor's port object.
void ApplyEu2PortSettings(TBComPort& port);

}  // namespace lirandol
