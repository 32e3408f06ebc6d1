// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/PortJson.h"

#include <exception>

#include "cli/records/JsonLines.h"

namespace lirandol::cli {

namespace {

nlohmann::json OptionalId(const std::optional<std::uint16_t>& id) {
    return id ? nlohmann::json(*id) : nlohmann::json(nullptr);
}

bool Names(const PortInfo& info, const std::string& port) {
    return port == info.name || port == "/dev/" + info.name ||
           (!info.stableLink.empty() &&
            (port == info.stableLink || "/dev/" + port == info.stableLink));
}

}  // namespace

nlohmann::json PortInfoJson(const PortInfo& port) {
    nlohmann::json object = JsonEvent("port", port.name);
    object["description"] = port.description;
    object["hardware_id"] = port.hardwareId;
    object["vid"] = OptionalId(port.vid);
    object["pid"] = OptionalId(port.pid);
    object["serial_number"] = port.serialNumber;
    object["location"] = port.location;
    object["stable_link"] = port.stableLink;
    return object;
}

std::string HardwareIdOf(const std::string& port, const std::vector<PortInfo>& ports) {
    for (const PortInfo& info : ports) {
        if (Names(info, port)) {
            // Identical adapters without a serial number are told apart by their USB socket.
            const bool bySocket = info.vid && info.serialNumber.empty() &&
                                  info.stableLink.find("/by-path/") != std::string::npos;
            return bySocket ? info.hardwareId + " " + info.stableLink : info.hardwareId;
        }
    }
    return {};
}

std::string HardwareIdOf(const std::string& port) {
    try {
        return HardwareIdOf(port, GetComPortInfo());
    } catch (const std::exception&) {
        return {};  // the journal then records no id, as for a port the system says nothing of
    }
}

}  // namespace lirandol::cli
