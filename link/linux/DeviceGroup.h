// SPDX-License-Identifier: GPL-3.0-or-later
// The group a device file belongs to, by name: the group a user must join to open it.
#pragma once

#include <string>

namespace lirandol {

// The name of the group that owns the file `path` names (links followed), where its members may
// read and write it: "dialout" for a serial port on Debian, "uucp" on Arch. Empty when the file
// cannot be looked at, its group may not read and write it, the group is root's, or it has no
// name on this system.
std::string DeviceGroupName(const std::string& path);

}  // namespace lirandol
