// SPDX-License-Identifier: GPL-3.0-or-later
// What the operating system's error codes mean for a port, one implementation per platform
// (link/linux/, link/win32/): the category of the platform's own codes, the codes a device that
// has gone away answers with, and those that say a name could never be a port.
#pragma once

#include <system_error>

namespace lirandol {

// The category of the codes the platform's port calls report: generic (errno) on Linux, system
// (GetLastError) on Windows.
const std::error_category& PlatformErrorCategory() noexcept;

// Whether `code` (of either category) is what a device that has gone away answers with.
bool MeansDeviceGone(const std::error_code& code);

// Whether `code`, ending an open that found no port by its name, says that the name is no
// terminal at all or could never name one (a file that is no device, a path through a file, a
// name too long) rather than that its device is not there: no adapter was pulled out.
bool MeansNameIsNoPort(const std::error_code& code);

}  // namespace lirandol
