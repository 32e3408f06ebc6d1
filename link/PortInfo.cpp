// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/PortInfo.h"

#include <cstdio>

namespace lirandol {

std::string UsbHardwareId(std::uint16_t vid, std::uint16_t pid, const std::string& serialNumber,
                          const std::string& location) {
    // The literal gives the longest text plus its terminator: a uint16_t never needs more than
    // four hex digits, so snprintf never truncates here.
    char ids[sizeof "USB VID:PID=FFFF:FFFF"];
    std::snprintf(ids, sizeof ids, "USB VID:PID=%04X:%04X", unsigned{vid}, unsigned{pid});
    std::string text = ids;
    if (!serialNumber.empty()) {
        text += " SER=" + serialNumber;
    }
    if (!location.empty()) {
        text += " LOCATION=" + location;
    }
    return text;
}

}  // namespace lirandol
