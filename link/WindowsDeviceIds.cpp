// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/WindowsDeviceIds.h"

#include <cctype>
#include <vector>

namespace lirandol {

namespace {

// Always returns at least one part: an empty text gives one empty part, and separators next to
// each other give empty parts between them. "USB\VID_067B&PID_2303\12345678" splits on '\' into
// three parts.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

// Each character goes through unsigned char before toupper, so bytes above 127 are compared as the
// library expects rather than as negative values.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// Accepts only a non-empty run of digits; base 16 also takes a-f and A-F. Any sign, space or other
// character gives nullopt.
std::optional<unsigned> Number(std::string_view digits, int base) {
    if (digits.empty()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : digits) {
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : (base == 16 && std::isxdigit(static_cast<unsigned char>(c))
                                     ? std::toupper(static_cast<unsigned char>(c)) - 'A' + 10
                                     : -1);
        // Once the value passes 0xFFFFFF, another digit ends the parse, so the value never grows
        // past 0xFFFFFFF (0xFFFFFF * 16 + 15).
        if (digit < 0 || value > 0xFFFFFF) {
            return std::nullopt;
        }
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    return value;
}

// "VID_0403" with key "VID_": 0x0403.
std::optional<std::uint16_t> HexField(std::string_view field, std::string_view key) {
    if (!StartsWithIgnoringCase(field, key)) {
        return std::nullopt;
    }
    const auto value = Number(field.substr(key.size()), 16);
    // The four-digit length check rejects short and long forms: "VID_403" and "VID_04031" give
    // nothing, while "VID_0403" gives 0x0403.
    if (!value || *value > 0xFFFF || field.size() != key.size() + 4) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*value);
}

// A serial number the device reported: letters and digits only. Windows makes up an instance id
// with "&" in it for a device without one.
bool IsDeviceSerial(std::string_view instance) {
    if (instance.empty()) {
        return false;
    }
    for (const char c : instance) {
        // Underscores and hyphens pass as well, but '&' never does.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

// "USB(2)" with key "USB": "2".
std::optional<std::string_view> Argument(std::string_view node, std::string_view key) {
    // The '(' must come right after the key, so key "USB" does not match "USBROOT(0)" or
    // "USBMI(1)". "USB()" passes this check and yields an empty argument, which Number then
    // rejects.
    if (!StartsWithIgnoringCase(node, key) || node.size() < key.size() + 2 ||
        node[key.size()] != '(' || node.back() != ')') {
        return std::nullopt;
    }
    return node.substr(key.size() + 1, node.size() - key.size() - 2);
}

// " (COM3)" at the end of "USB Serial Port (COM3)" when the port is COM3.
std::string WithoutPortName(const std::string& friendlyName, const std::string& name) {
    // The strict size test keeps a friendly name that is nothing but " (COM3)".
    const std::string suffix = " (" + name + ")";
    if (friendlyName.size() > suffix.size() &&
        friendlyName.compare(friendlyName.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return friendlyName.substr(0, friendlyName.size() - suffix.size());
    }
    return friendlyName;
}

}  // namespace

DeviceInstanceFacts ParseDeviceInstanceId(std::string_view instanceId) {
    DeviceInstanceFacts facts;
    const std::vector<std::string_view> parts = Split(instanceId, '\\');
    // Exactly three parts: bus, hardware ids and instance. Anything else gives no facts.
    if (parts.size() != 3) {
        return facts;
    }
    // The size test admits only the bus name itself, not a longer name that merely begins with it.
    if (StartsWithIgnoringCase(parts[0], "FTDIBUS") && parts[0].size() == 7) {
        const std::vector<std::string_view> fields = Split(parts[1], '+');
        if (fields.size() >= 2) {
            facts.vid = HexField(fields[0], "VID_");
            facts.pid = HexField(fields[1], "PID_");
        }
        // The last character must be an uppercase channel letter, which is dropped: "A12345A"
        // becomes serial "A12345". A one-character field gives no serial.
        if (fields.size() >= 3 && fields[2].size() > 1 && IsDeviceSerial(fields[2]) &&
            std::isupper(static_cast<unsigned char>(fields[2].back()))) {
            facts.serialNumber = std::string(fields[2].substr(0, fields[2].size() - 1));
        }
    } else if (StartsWithIgnoringCase(parts[0], "USB") && parts[0].size() == 3) {
        for (const std::string_view field : Split(parts[1], '&')) {
            if (auto vid = HexField(field, "VID_")) {
                facts.vid = vid;
            } else if (auto pid = HexField(field, "PID_")) {
                facts.pid = pid;
            } else if (StartsWithIgnoringCase(field, "MI_")) {
                // Only two hex digits are accepted: "MI_01" gives interface 1.
                if (auto mi = Number(field.substr(3), 16); mi && field.size() == 5) {
                    facts.interface = static_cast<int>(*mi);
                }
            }
        }
        // A generated instance such as "6&...&0001" holds '&', so the serial stays empty.
        if (IsDeviceSerial(parts[2])) {
            facts.serialNumber = std::string(parts[2]);
        }
    }
    // Without both ids the whole result is emptied, including any serial and interface found.
    if (!facts.vid || !facts.pid) {
        return {};
    }
    return facts;
}

std::string UsbLocationFromPath(std::string_view locationPath, std::optional<int> interface) {
    std::string location;
    int ports = 0;
    // Traced: "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(4)" gives "1" at USBROOT(0), "1-2" at
    // USB(2) and "1-2.4" at USB(4).
    for (const std::string_view node : Split(locationPath, '#')) {
        if (auto root = Argument(node, "USBROOT")) {
            const auto index = Number(*root, 10);
            if (!index) {
                return {};
            }
            location = std::to_string(*index + 1);  // Linux counts its buses from 1
            // A later root starts the location over, dropping ports read under an earlier one.
            ports = 0;
        } else if (auto port = Argument(node, "USB"); port && !location.empty()) {
            const auto number = Number(*port, 10);
            if (!number) {
                return {};
            }
            // Appended piece by piece: GCC 12 at -O3 warns of an overlap in "x" + to_string().
            location += ports++ == 0 ? '-' : '.';
            location += std::to_string(*number);
        } else if (auto mi = Argument(node, "USBMI"); mi && !interface) {
            if (const auto number = Number(*mi, 10)) {
                interface = static_cast<int>(*number);
            }
        }
    }
    // A root without any port below it is not a USB place.
    if (ports == 0) {
        return {};
    }
    if (interface) {
        location += ":1.";
        location += std::to_string(*interface);
    }
    return location;
}

PortInfo DescribeWindowsPort(const std::string& name, const std::string& friendlyName,
                             const std::string& instanceId, const std::string& parentInstanceId,
                             const std::string& locationPath) {
    PortInfo info;
    info.name = name;
    info.description = WithoutPortName(friendlyName, name);
    DeviceInstanceFacts facts = ParseDeviceInstanceId(instanceId);
    // An id that is not USB keeps only the name, the description and the instance id as its
    // hardware id.
    if (!facts.vid) {
        info.hardwareId = instanceId;
        return info;
    }
    // An interface without its own serial takes its parent's, but only when the parent shows the
    // same vid and pid.
    if (facts.serialNumber.empty() && facts.interface) {
        const DeviceInstanceFacts parent = ParseDeviceInstanceId(parentInstanceId);
        if (parent.vid == facts.vid && parent.pid == facts.pid) {
            facts.serialNumber = parent.serialNumber;
        }
    }
    info.vid = facts.vid;
    info.pid = facts.pid;
    info.serialNumber = facts.serialNumber;
    info.location = UsbLocationFromPath(locationPath, facts.interface);
    // Both ids are set here, because ParseDeviceInstanceId returns them together or not at all.
    info.hardwareId = UsbHardwareId(*info.vid, *info.pid, info.serialNumber, info.location);
    return info;
}

}  // namespace lirandol
