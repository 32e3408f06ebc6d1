// SPDX-License-Identifier: GPL-3.0-or-later
// What Windows error codes mean for the serial port, decided in one place.
#pragma once

#include <cstdint>

#include "link/EComPort.h"

namespace lirandol {

// ERROR_NO_SUCH_DEVICE ("A device which does not exist was specified"), which the mingw-w64
// headers do not name.
inline constexpr std::uint32_t kErrorNoSuchDevice = 433;

// The message a failed CreateFileW of a port leads to: a missing port, a port another program
// holds (Windows refuses access to an open COM port), or "SetupComm" for every other failure.
ComError OpenErrorKind(std::uint32_t error);

// The codes a serial driver answers with once its device has gone: a USB adapter pulled out
// mid-run fails its calls with any of these, depending on the driver (usbser's leaves the port
// behind and answers "file not found" or "no such device").
bool MeansDeviceGone(std::uint32_t error);

// What a driver answers when asked for modem lines it does not have (Bluetooth and some virtual
// ports; wine's on a plain pseudo-terminal): by EscapeCommFunction, setting DTR or RTS, and by a
// wait for line events that include modem-line changes. No fault of the port.
bool MeansNoModemLines(std::uint32_t error);

// How some drivers end a write that its timeout cut short, instead of with fewer bytes.
bool MeansWriteTimedOut(std::uint32_t error);

}  // namespace lirandol
