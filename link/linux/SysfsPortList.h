// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux list of serial ports, read from sysfs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lirandol {

// The names of the serial ports that `ttyClassDir` (normally /sys/class/tty) lists, sorted as
// GetComPortList sorts: every entry with a `device` link, that is with hardware behind it, except
// a serial-core port whose `type` is 0 (a legacy ttyS line with no UART). Opens no port. Raises
// EComPort(Registry) when the directory cannot be read.
std::vector<std::string> ListSysfsSerialPorts(const std::filesystem::path& ttyClassDir);

}  // namespace lirandol
