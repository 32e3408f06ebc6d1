// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the USB facts out of the strings Windows' device manager keeps for a serial port: its
// device instance id and its location paths. Pure string work, so it is tested on every platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/PortInfo.h"

namespace lirandol {

struct DeviceInstanceFacts {
    std::optional<std::uint16_t> vid;
    std::optional<std::uint16_t> pid;
    std::string serialNumber;      // "" where the id holds none (a generated instance such as
                                   // "5&2A3B4C5D&0&2")
    std::optional<int> interface;  // MI_xx of one interface of a composite device
};

// "USB\VID_067B&PID_2303\12345678", "USB\VID_0403&PID_6010&MI_01\6&...&0001",
// "FTDIBUS\VID_0403+PID_6001+A12345A\0000" (FTDI's bus appends the channel letter, A for the first
// port, to the serial number: it is left off). Ids of other buses give no facts.
DeviceInstanceFacts ParseDeviceInstanceId(std::string_view instanceId);

// The place on the USB in the form Linux writes it ("1-2.4", bus 1, port 2 of the root hub, port 4
// of the hub there) from a location path such as "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(4)";
// ":1.N" follows for interface N of a composite device. "" for a path that is not USB.
std::string UsbLocationFromPath(std::string_view locationPath, std::optional<int> interface);

// What `ports -v` shows of a port that the device manager lists. The description is the friendly
// name without the " (COM3)" that repeats the port's name. The hardware id is the usual USB form
// where the ids are known, else the instance id itself ("ACPI\PNP0501\1"). `parentInstanceId`
// is the id of the device above, which holds the serial number of a composite device's
// interfaces.
PortInfo DescribeWindowsPort(const std::string& name, const std::string& friendlyName,
                             const std::string& instanceId, const std::string& parentInstanceId,
                             const std::string& locationPath);

}  // namespace lirandol
