// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/linux/SysfsPortList.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "link/ComPortList.h"
#include "link/EComPort.h"
#include "link/linux/DevicePath.h"

namespace lirandol {

namespace fs = std::filesystem;

namespace {

// Whether a sysfs tty entry stands for a port with hardware behind it. Virtual consoles, the
// console, ptmx and the like have no `device` link. The 8250 driver registers its legacy ttyS
// lines whether or not a UART answers at their address, and gives those it found none at type 0
// (PORT_UNKNOWN).
bool HasHardware(const fs::path& entry) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(entry / "device", error))) {
        return false;
    }
    std::ifstream typeFile(entry / "type");
    if (!typeFile) {
        return true;  // not a serial-core port: its type is not ours to judge
    }
    std::string type;
    typeFile >> type;
    return type != "0";
}

// sysfs writes the "/" of a device name below /dev as "!".
std::string PortNameOf(const fs::path& entry) {
    std::string name = entry.filename().string();
    std::replace(name.begin(), name.end(), '!', '/');
    return name;
}

}  // namespace

std::vector<std::string> ListSysfsSerialPorts(const fs::path& ttyClassDir) {
    std::error_code error;
    fs::directory_iterator entries(ttyClassDir, error);
    std::vector<std::string> names;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& entry = entries->path();
        std::string name = PortNameOf(entry);
        if (HasHardware(entry) && DevicePathForPort(name)) {
            names.push_back(std::move(name));
        }
    }
    if (error) {
        throw EComPort(ComError::Registry, error.value());
    }
    SortPortNames(names);
    return names;
}

void GetComPortList(std::vector<std::string>& List) {
    List = ListSysfsSerialPorts("/sys/class/tty");
}

}  // namespace lirandol
