// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/win32/Win32Errors.h"

#include <windows.h>

namespace lirandol {

// Only file-not-found and path-not-found count as a missing port, and access-denied or
// sharing-violation as a port another program holds; any other code, zero included, falls to
// SetupComm.
ComError OpenErrorKind(std::uint32_t error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ComError::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return ComError::Busy;
        default:
            return ComError::SetupComm;
    }
}

bool MeansDeviceGone(std::uint32_t error) {
    switch (error) {
        case ERROR_DEVICE_REMOVED:
        case ERROR_BAD_COMMAND:
        // A cancelled call counts as gone here, so a wait that ends cancelled must be judged by
        // another call's code rather than its own.
        case ERROR_OPERATION_ABORTED:
        case ERROR_INVALID_HANDLE:
        case ERROR_GEN_FAILURE:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_ACCESS_DENIED:
        case ERROR_FILE_NOT_FOUND:
        case kErrorNoSuchDevice:
            return true;
        default:
            return false;
    }
}

bool MeansNoModemLines(std::uint32_t error) {
    switch (error) {
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
        // ERROR_INVALID_PARAMETER counts too, so a refused argument is read as absent modem lines,
        // not as a fault of the port.
        case ERROR_INVALID_PARAMETER:
            return true;
        default:
            return false;
    }
}

bool MeansWriteTimedOut(std::uint32_t error) {
    // Only this one code; any other write failure is not taken for a timeout.
    return error == ERROR_SEM_TIMEOUT;
}

}  // namespace lirandol
