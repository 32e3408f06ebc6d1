// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/linux/SysfsPortInfo.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>
#include <system_error>

#include "link/linux/SysfsPortList.h"

namespace lirandol {

namespace fs = std::filesystem;

namespace {

// The first line of a sysfs attribute, without trailing blanks; "" when there is none.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) {
        line.pop_back();
    }
    return line;
}

// The name a sysfs link points at ("subsystem" -> "usb", "driver" -> "ftdi_sio"); "" if none.
std::string LinkName(const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.filename().string();
}

bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// A hexadecimal attribute ("0403", "0x8086"; bNumInterfaces is " 2", below 10 the same in hex).
std::optional<std::uint16_t> HexId(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::size_t used = 0;
    try {
        const unsigned long value = std::stoul(text, &used, 16);
        if (used == text.size() && value <= 0xFFFF) {
            return static_cast<std::uint16_t>(value);
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The names the 8250 driver gives its UART types (the serial-core `type` attribute), as the
// kernel logs them at boot ("ttyS0 at I/O 0x3f8 is a 16550A").
std::string UartName(const std::string& type) {
    static constexpr std::array<std::string_view, 15> kNames = {
        "",        "8250",     "16450",      "16550",   "16550A",  "Cirrus", "ST16650", "ST16650V2",
        "TI16750", "Startech", "16C950/954", "ST16654", "XR16850", "RSA",    "NS16550A"};
    try {
        const unsigned long index = std::stoul(type);
        if (index > 0 && index < kNames.size()) {
            return std::string(kNames[index]) + " UART";
        }
    } catch (const std::exception&) {
    }
    return {};
}

// The devices between a tty and the bus it hangs on, as sysfs nests them.
struct DeviceChain {
    fs::path usbInterface;  // the USB interface the port belongs to
    fs::path usbDevice;     // the USB device (idVendor, idProduct, serial, product)
    fs::path busDevice;     // a pnp, pci, platform or amba device, for a port that is not USB
    std::string bus;        // that device's subsystem
    std::string driver;     // the driver of the nearest device that names one, serial-base aside
};

DeviceChain WalkUp(const fs::path& device) {
    DeviceChain chain;
    for (fs::path at = device; at.has_relative_path(); at = at.parent_path()) {
        const std::string subsystem = LinkName(at / "subsystem");
        // serial-base (Linux 6.5 on) puts a port and a controller device between a UART and its
        // bus; their drivers ("port", "ctrl") say nothing about the hardware.
        if (chain.driver.empty() && subsystem != "serial-base") {
            chain.driver = LinkName(at / "driver");
        }
        if (subsystem == "usb") {
            if (chain.usbInterface.empty() && Exists(at / "bInterfaceNumber")) {
                chain.usbInterface = at;
            }
            if (Exists(at / "idVendor")) {
                chain.usbDevice = at;
                return chain;
            }
        } else if (subsystem == "pnp" || subsystem == "pci" || subsystem == "platform" ||
                   subsystem == "amba") {
            chain.busDevice = at;
            chain.bus = subsystem;
            return chain;
        }
    }
    return chain;
}

void DescribeUsb(const DeviceChain& chain, PortInfo& info) {
    const fs::path& usb = chain.usbDevice;
    info.vid = HexId(ReadAttribute(usb / "idVendor"));
    info.pid = HexId(ReadAttribute(usb / "idProduct"));
    info.serialNumber = ReadAttribute(usb / "serial");
    // A device with several interfaces (FT2232, or a CDC ACM modem) has one port per interface,
    // told apart by the interface's place ("1-2:1.0") rather than the device's ("1-2").
    const bool severalInterfaces =
        HexId(ReadAttribute(usb / "bNumInterfaces")).value_or(1) > 1 && !chain.usbInterface.empty();
    info.location = (severalInterfaces ? chain.usbInterface : usb).filename().string();
    info.description = ReadAttribute(usb / "product");
    if (info.description.empty() && !chain.usbInterface.empty()) {
        info.description = ReadAttribute(chain.usbInterface / "interface");
    }
    if (info.vid && info.pid) {
        info.hardwareId = UsbHardwareId(*info.vid, *info.pid, info.serialNumber, info.location);
    }
}

void DescribeOnBus(const DeviceChain& chain, PortInfo& info) {
    const fs::path& device = chain.busDevice;
    if (chain.bus == "pnp") {
        info.hardwareId = ReadAttribute(device / "id");  // "PNP0501": the firmware's own id
    } else if (chain.bus == "pci") {
        const auto vendor = HexId(ReadAttribute(device / "vendor"));  // "0x8086"
        const auto product = HexId(ReadAttribute(device / "device"));
        if (vendor && product) {
            char ids[sizeof "PCI VID:PID=FFFF:FFFF"];
            std::snprintf(ids, sizeof ids, "PCI VID:PID=%04X:%04X", unsigned{*vendor},
                          unsigned{*product});
            info.vid = vendor;
            info.pid = product;
            info.hardwareId = ids;
        }
        info.location = device.filename().string();  // "0000:03:00.0"
        if (!info.hardwareId.empty()) {
            info.hardwareId += " LOCATION=" + info.location;
        }
    } else {
        info.hardwareId = device.filename().string();  // "serial8250", "fe201000.serial"
    }
}

// Whether `link` leads to the same file as `target`; either may be absent.
bool LeadsTo(const fs::path& link, const fs::path& target) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(link, error);
    return !error && resolved == fs::weakly_canonical(target, error) && !error;
}

// The first link of `devDir`/serial that leads to the port: by-id names the adapter by its serial
// number and follows it from socket to socket; by-path names the USB socket. An adapter without a
// serial number (CH340, PL2303) gets one by-id link for all its identical siblings, which udev
// moves to whichever of them enumerated last: its by-path link is the one that stays its own.
std::string StableLink(const fs::path& devDir, const std::string& name, bool bySocketFirst) {
    const fs::path device = devDir / name;
    const std::array<const char*, 2> kinds =
        bySocketFirst ? std::array{"by-path", "by-id"} : std::array{"by-id", "by-path"};
    for (const char* kind : kinds) {
        std::error_code error;
        std::vector<fs::path> links;
        for (fs::directory_iterator it(devDir / "serial" / kind, error), end; !error && it != end;
             it.increment(error)) {
            links.push_back(it->path());
        }
        std::sort(links.begin(), links.end());
        for (const fs::path& link : links) {
            if (LeadsTo(link, device)) {
                return link.string();
            }
        }
    }
    return {};
}

PortInfo Describe(const fs::path& ttyClassDir, const fs::path& devDir, const std::string& name) {
    PortInfo info;
    info.name = name;
    std::string entryName = name;
    std::replace(entryName.begin(), entryName.end(), '/', '!');  // sysfs writes "/" as "!"
    const fs::path entry = ttyClassDir / entryName;
    std::error_code error;
    const fs::path device = fs::canonical(entry / "device", error);
    if (error) {
        info.stableLink = StableLink(devDir, name, false);
        return info;
    }
    const DeviceChain chain = WalkUp(device);
    if (!chain.usbDevice.empty()) {
        DescribeUsb(chain, info);
        info.stableLink = StableLink(devDir, name, info.serialNumber.empty());
    } else {
        info.stableLink = StableLink(devDir, name, false);
        if (!chain.busDevice.empty()) {
            DescribeOnBus(chain, info);
        }
        info.description = UartName(ReadAttribute(entry / "type"));
    }
    if (info.description.empty()) {
        info.description = chain.driver;
    }
    return info;
}

}  // namespace

std::vector<PortInfo> ListSysfsPortInfo(const fs::path& ttyClassDir, const fs::path& devDir) {
    std::vector<PortInfo> ports;
    for (const std::string& name : ListSysfsSerialPorts(ttyClassDir)) {
        ports.push_back(Describe(ttyClassDir, devDir, name));
    }
    return ports;
}

std::vector<PortInfo> GetComPortInfo() {
    return ListSysfsPortInfo("/sys/class/tty", "/dev");
}

}  // namespace lirandol
