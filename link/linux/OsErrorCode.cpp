// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/OsErrorCode.h"

namespace lirandol {

const std::error_category& PlatformErrorCategory() noexcept {
    return std::generic_category();
}

bool MeansDeviceGone(const std::error_code& code) {
    // A USB adapter pulled out, or the far end of a pseudo-terminal closed.
    return code == std::errc::io_error || code == std::errc::no_such_device_or_address ||
           code == std::errc::no_such_device;
}

bool MeansNameIsNoPort(const std::error_code& code) {
    // ENOTTY, ENOTDIR, ENAMETOOLONG.
    return code == std::errc::inappropriate_io_control_operation ||
           code == std::errc::not_a_directory || code == std::errc::filename_too_long;
}

}  // namespace lirandol
