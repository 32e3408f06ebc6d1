// SPDX-License-Identifier: GPL-3.0-or-later
// The termios a port is given at open, built from the line settings alone: pure, touches no
// device, so that every setting can be checked without a port.
#pragma once

#include <termios.h>

#include <optional>

#include "link/ComSettings.h"

namespace lirandol {

// `current` with raw, binary I/O at the given speed and framing: no input or output processing,
// no echo or signals, CLOCAL | CREAD | HUPCL, no hardware or XON/XOFF flow control, parity
// checked (INPCK) only when a parity is set, a read satisfied by one byte. nullopt when termios
// cannot express the settings: a speed it has no constant for (14400), a data-bit count other
// than 5 to 8, or one and a half stop bits with more than five data bits.
std::optional<termios> BuildLineTermios(const termios& current, const LineSettings& settings);

}  // namespace lirandol
