// What Windows error codes mean for the serial port, decided in one place.
#pragma once

#include <cstdint>

#include "link/EComPort.h"

namespace lirandol {

// The message a failed CreateFileW of a port leads to: a missing port, a port another program
// holds (Windows refuses access to an open COM port), or "SetupComm" for every other failure.
ComError OpenErrorKind(std::uint32_t error);

// The codes a serial driver answers with once its device has gone: a USB adapter pulled out
// mid-run fails its calls with any of these, depending on the driver.
bool MeansDeviceGone(std::uint32_t error);

}  // namespace lirandol
