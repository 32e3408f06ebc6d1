// SPDX-License-Identifier: GPL-3.0-or-later
// --json objects about ports: one per installed port for `ports --json`, and the hardware id of
// a port as the journal records it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "link/PortInfo.h"

namespace lirandol::cli {

// {"event":"port","port":"ttyUSB0","description":...,"hardware_id":...,"vid":1027,"pid":24577,
// "serial_number":...,"location":...,"stable_link":...}: every field always there, "" (or null
// for vid and pid) where the system does not say.
nlohmann::json PortInfoJson(const PortInfo& port);

// The hardware id of the port the user named (its name as listed, its path under /dev, or its
// stable link), from `ports`; "" when none of them is that port. An adapter without a serial
// number has its /dev/serial/by-path link after it, the USB socket it is plugged into.
std::string HardwareIdOf(const std::string& port, const std::vector<PortInfo>& ports);

// The same from the system's list as it is now; "" where the list cannot be read.
std::string HardwareIdOf(const std::string& port);

}  // namespace lirandol::cli
