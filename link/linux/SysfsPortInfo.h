// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux description of each serial port, read from sysfs and /dev/serial without opening any
// device.
#pragma once

#include <filesystem>
#include <vector>

#include "link/PortInfo.h"

namespace lirandol {

// The ports ListSysfsSerialPorts(ttyClassDir) lists, in its order, each described from the device
// behind its sysfs entry: a USB adapter by its ids, serial number, product string and place on
// the bus; a built-in UART by its chip ("16550A UART") and its firmware id ("PNP0501"); anything
// else by its driver. The stable link is the first link in `devDir`/serial/by-id, else
// by-path, that leads to the port's device file; for a USB adapter without a serial number the
// by-path one first, since identical adapters of that kind share one by-id link. Raises
// EComPort(Registry) as ListSysfsSerialPorts does.
std::vector<PortInfo> ListSysfsPortInfo(const std::filesystem::path& ttyClassDir,
                                        const std::filesystem::path& devDir);

}  // namespace lirandol
