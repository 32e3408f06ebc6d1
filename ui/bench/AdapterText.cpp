// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bench/AdapterText.h"

#include <cstdio>

namespace lirandol {

std::string AdapterText(const PortInfo& port) {
    std::string text;
    auto add = [&text](const std::string& part) {
        if (!part.empty()) {
            text += (text.empty() ? "" : ", ") + part;
        }
    };
    add(port.description);
    if (port.vid && port.pid) {
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", static_cast<unsigned>(*port.vid),
                      static_cast<unsigned>(*port.pid));
        add(ids);
    }
    // Two adapters of one kind are told apart by their serial numbers, or else by the sockets
    // they are plugged into.
    const bool byPath = port.stableLink.find("/by-path/") != std::string::npos;
    add(!port.serialNumber.empty() ? port.serialNumber : byPath ? port.stableLink : port.location);
    return text;
}

std::string AdapterTextOf(const std::string& port, const std::vector<PortInfo>& ports) {
    for (const PortInfo& info : ports) {
        if (info.name == port || "/dev/" + info.name == port) {
            return AdapterText(info);
        }
    }
    return {};
}

}  // namespace lirandol
