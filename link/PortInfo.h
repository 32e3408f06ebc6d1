// SPDX-License-Identifier: GPL-3.0-or-later
// What is known about each installed serial port beyond its name: the adapter behind it, told
// without opening any port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lirandol {

struct PortInfo {
    std::string name;                  // as GetComPortList lists it: "ttyUSB0", "ttyS0", "COM3"
    std::string description;           // the USB product string, the UART's or the driver's name
    std::string hardwareId;            // "USB VID:PID=0403:6001 SER=A12345 LOCATION=1-2", "PNP0501"
    std::optional<std::uint16_t> vid;  // USB vendor and product ids, where the port is USB
    std::optional<std::uint16_t> pid;
    std::string serialNumber;  // the USB serial number, where the device has one
    std::string location;      // where it is plugged in: "1-2" (bus 1, port 2), "1-2.4:1.0"
    std::string stableLink;    // Linux: /dev/serial/by-id/..., else by-path/...; "" where none
};

// The ports GetComPortList lists, in its order, each with what the system says about it; what
// it does not say stays empty. Raises EComPort(Registry) when the list cannot be read.
std::vector<PortInfo> GetComPortInfo();

// The hardware id in the form the usual serial tools show it:
// "USB VID:PID=0403:6001 SER=A12345 LOCATION=1-2", with SER and LOCATION only where known.
std::string UsbHardwareId(std::uint16_t vid, std::uint16_t pid, const std::string& serialNumber,
                          const std::string& location);

}  // namespace lirandol
