// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/OsErrorCode.h"

#include <cstdint>

#include "link/win32/Win32Errors.h"

namespace lirandol {

const std::error_category& PlatformErrorCategory() noexcept {
    return std::system_category();
}

bool MeansDeviceGone(const std::error_code& code) {
    if (code.category() == std::system_category()) {
        return MeansDeviceGone(static_cast<std::uint32_t>(code.value()));
    }
    return code == std::errc::io_error || code == std::errc::no_such_device_or_address ||
           code == std::errc::no_such_device;
}

bool MeansNameIsNoPort(const std::error_code& /*code*/) {
    // On Windows every name that finds no port is taken for one whose device is not there.
    return false;
}

}  // namespace lirandol
