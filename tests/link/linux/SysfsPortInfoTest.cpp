// SPDX-License-Identifier: GPL-3.0-or-later
// The port descriptions read from a sysfs tree that each test lays out the way the kernel does for
// one kind of adapter, beside a /dev with its stable links.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "link/ComPortList.h"
#include "link/PortInfo.h"
#include "link/linux/SysfsPortInfo.h"
#include "tests/support/TestFolder.h"

namespace lirandol {

// Printed in full when a comparison fails.
void PrintTo(const PortInfo& info, std::ostream* out) {
    *out << "{" << info.name << " | " << info.description << " | " << info.hardwareId << " | "
         << (info.vid ? std::to_string(*info.vid) : "-") << ":"
         << (info.pid ? std::to_string(*info.pid) : "-") << " | " << info.serialNumber << " | "
         << info.location << " | " << info.stableLink << "}";
}

bool operator==(const PortInfo& a, const PortInfo& b) {
    return a.name == b.name && a.description == b.description && a.hardwareId == b.hardwareId &&
           a.vid == b.vid && a.pid == b.pid && a.serialNumber == b.serialNumber &&
           a.location == b.location && a.stableLink == b.stableLink;
}

namespace {

namespace fs = std::filesystem;

using Attributes = std::map<std::string, std::string>;

class FakeSysfs : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = test::MakeTestFolder("lirandol-sysfs");
        fs::create_directories(TtyClass());
        fs::create_directories(Dev() / "serial" / "by-id");
        fs::create_directories(Dev() / "serial" / "by-path");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path TtyClass() const { return root_ / "sys" / "class" / "tty"; }
    fs::path Dev() const { return root_ / "dev"; }

    // A device at `path` below sys/devices, on `subsystem`, bound to `driver` (if any).
    void Device(const std::string& path, const std::string& subsystem,
                const std::string& driver = {}, const Attributes& attributes = {}) {
        const fs::path dir = Devices() / path;
        fs::create_directories(dir);
        const fs::path bus = root_ / "sys" / "bus" / subsystem;
        fs::create_directories(bus / "drivers");
        fs::create_directory_symlink(bus, dir / "subsystem");
        if (!driver.empty()) {
            fs::create_directories(bus / "drivers" / driver);
            fs::create_directory_symlink(bus / "drivers" / driver, dir / "driver");
        }
        for (const auto& [name, value] : attributes) {
            std::ofstream(dir / name) << value << "\n";
        }
    }

    // The class entry of tty `name` whose device is `devicePath` below sys/devices, with its
    // device file in the fake /dev.
    void Tty(const std::string& name, const std::string& devicePath, const std::string& type = {}) {
        const fs::path entry = TtyClass() / name;
        fs::create_directories(entry);
        fs::create_directory_symlink(Devices() / devicePath, entry / "device");
        if (!type.empty()) {
            std::ofstream(entry / "type") << type << "\n";
        }
        std::ofstream(Dev() / name) << "";
    }

    // A stable link in /dev/serial/`kind` to the device file of `name`; its path.
    std::string StableLink(const std::string& kind, const std::string& link,
                           const std::string& name) {
        fs::create_symlink("../../" + name, Dev() / "serial" / kind / link);
        return (Dev() / "serial" / kind / link).string();
    }

  private:
    fs::path Devices() const { return root_ / "sys" / "devices"; }
    fs::path root_;
};

TEST_F(FakeSysfs, DescribesEachKindOfPortFromSysfsAlone) {
    const std::string hub = "pci0000:00/0000:00:14.0/usb1/";

    // An FTDI FT232R: one interface, a serial number, a product string, a by-id link.
    Device(hub + "1-2", "usb", "usb",
           {{"idVendor", "0403"},
            {"idProduct", "6001"},
            {"serial", "A12345"},
            {"product", "FT232R USB UART"},
            {"bNumInterfaces", " 1"}});
    Device(hub + "1-2/1-2:1.0", "usb", "ftdi_sio", {{"bInterfaceNumber", "00"}});
    Device(hub + "1-2/1-2:1.0/ttyUSB0", "usb-serial", "ftdi_sio");
    Tty("ttyUSB0", hub + "1-2/1-2:1.0/ttyUSB0");
    const std::string ftdiById =
        StableLink("by-id", "usb-FTDI_FT232R_USB_UART_A12345-if00-port0", "ttyUSB0");
    StableLink("by-path", "pci-0000:00:14.0-usb-0:2:1.0-port0", "ttyUSB0");

    // An FT2232H: two ports of one device, told apart by their interfaces.
    Device(hub + "1-4", "usb", "usb",
           {{"idVendor", "0403"},
            {"idProduct", "6010"},
            {"serial", "FT2ABC"},
            {"product", "Dual RS232-HS"},
            {"bNumInterfaces", " 2"}});
    for (const std::string port : {"0", "1"}) {
        const std::string interface = hub + "1-4/1-4:1." + port;
        Device(interface, "usb", "ftdi_sio", {{"bInterfaceNumber", "0" + port}});
        Device(interface + "/ttyUSB" + std::to_string(1 + std::stoi(port)), "usb-serial",
               "ftdi_sio");
        Tty("ttyUSB" + std::to_string(1 + std::stoi(port)),
            interface + "/ttyUSB" + std::to_string(1 + std::stoi(port)));
    }

    // A CH340 behind a hub: no serial number, no product string. Its by-id link is one that
    // identical adapters share; the by-path one (its USB socket) is its own.
    Device(hub + "1-3/1-3.4", "usb", "usb",
           {{"idVendor", "1a86"}, {"idProduct", "7523"}, {"bNumInterfaces", " 1"}});
    Device(hub + "1-3/1-3.4/1-3.4:1.0", "usb", "ch341", {{"bInterfaceNumber", "00"}});
    Device(hub + "1-3/1-3.4/1-3.4:1.0/ttyUSB3", "usb-serial", "ch341");
    Tty("ttyUSB3", hub + "1-3/1-3.4/1-3.4:1.0/ttyUSB3");
    StableLink("by-id", "usb-1a86_USB_Serial-if00-port0", "ttyUSB3");
    const std::string ch340ByPath =
        StableLink("by-path", "pci-0000:00:14.0-usb-0:3.4:1.0-port0", "ttyUSB3");

    // A CDC ACM device: the tty hangs on the interface itself, one of two.
    Device(hub + "1-5", "usb", "usb",
           {{"idVendor", "2341"},
            {"idProduct", "0043"},
            {"serial", "85735313233351F0E1C1"},
            {"product", "Arduino Uno"},
            {"bNumInterfaces", " 2"}});
    Device(hub + "1-5/1-5:1.0", "usb", "cdc_acm", {{"bInterfaceNumber", "00"}});
    Tty("ttyACM0", hub + "1-5/1-5:1.0");

    // A built-in 16550A as Linux 6.5 on shows it: serial-base devices between the UART and its
    // pnp device.
    Device("pnp0/00:00", "pnp", "serial", {{"id", "PNP0501"}});
    Device("pnp0/00:00/00:00:0", "serial-base", "ctrl");
    Device("pnp0/00:00/00:00:0/00:00:0.0", "serial-base", "port");
    Tty("ttyS0", "pnp0/00:00/00:00:0/00:00:0.0", "4");

    // One as older kernels show it: the tty on the pnp device itself.
    Device("pnp0/00:01", "pnp", "serial", {{"id", "PNP0501\nPNP0500"}});
    Tty("ttyS1", "pnp0/00:01", "4");

    // A legacy line of the platform driver with an ST16650V2 found behind it.
    Device("platform/serial8250", "platform", "serial8250");
    Tty("ttyS2", "platform/serial8250", "7");

    // A PCI serial card.
    Device("pci0000:00/0000:03:00.0", "pci", "serial",
           {{"vendor", "0x9710"}, {"device", "0x9865"}});
    Tty("ttyS4", "pci0000:00/0000:03:00.0", "4");

    // A UART of a type the 8250 names do not cover: its driver's name.
    Device("platform/soc/fe201000.serial", "amba", "uart-pl011");
    Tty("ttyAMA0", "platform/soc/fe201000.serial", "32");

    const std::vector<PortInfo> expected = {
        {"ttyACM0", "Arduino Uno",
         "USB VID:PID=2341:0043 SER=85735313233351F0E1C1 LOCATION=1-5:1.0", 0x2341, 0x0043,
         "85735313233351F0E1C1", "1-5:1.0", ""},
        {"ttyAMA0", "uart-pl011", "fe201000.serial", {}, {}, "", "", ""},
        {"ttyS0", "16550A UART", "PNP0501", {}, {}, "", "", ""},
        {"ttyS1", "16550A UART", "PNP0501", {}, {}, "", "", ""},
        {"ttyS2", "ST16650V2 UART", "serial8250", {}, {}, "", "", ""},
        {"ttyS4", "16550A UART", "PCI VID:PID=9710:9865 LOCATION=0000:03:00.0", 0x9710, 0x9865, "",
         "0000:03:00.0", ""},
        {"ttyUSB0", "FT232R USB UART", "USB VID:PID=0403:6001 SER=A12345 LOCATION=1-2", 0x0403,
         0x6001, "A12345", "1-2", ftdiById},
        {"ttyUSB1", "Dual RS232-HS", "USB VID:PID=0403:6010 SER=FT2ABC LOCATION=1-4:1.0", 0x0403,
         0x6010, "FT2ABC", "1-4:1.0", ""},
        {"ttyUSB2", "Dual RS232-HS", "USB VID:PID=0403:6010 SER=FT2ABC LOCATION=1-4:1.1", 0x0403,
         0x6010, "FT2ABC", "1-4:1.1", ""},
        {"ttyUSB3", "ch341", "USB VID:PID=1A86:7523 LOCATION=1-3.4", 0x1a86, 0x7523, "", "1-3.4",
         ch340ByPath},
    };
    const std::vector<PortInfo> ports = ListSysfsPortInfo(TtyClass(), Dev());
    ASSERT_EQ(ports.size(), expected.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        EXPECT_EQ(ports[i], expected[i]);
    }
}

TEST_F(FakeSysfs, ListsTheSamePortsAsThePortList) {
    Device("pnp0/00:00", "pnp", "serial", {{"id", "PNP0501"}});
    Tty("ttyS0", "pnp0/00:00", "4");
    Device("platform/serial8250", "platform", "serial8250");
    Tty("ttyS3", "platform/serial8250", "0");  // a legacy line with no UART behind it
    const std::vector<PortInfo> ports = ListSysfsPortInfo(TtyClass(), Dev());
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].name, "ttyS0");
}

TEST(GetComPortInfo, DescribesThisMachinesPortsInTheListsOrder) {
    std::vector<std::string> names;
    GetComPortList(names);
    std::vector<std::string> described;
    for (const PortInfo& port : GetComPortInfo()) {
        described.push_back(port.name);
    }
    EXPECT_EQ(described, names);
}

TEST(UsbHardwareId, ShowsSerialAndLocationOnlyWhereKnown) {
    EXPECT_EQ(UsbHardwareId(0x0403, 0x6001, "A12345", "1-2"),
              "USB VID:PID=0403:6001 SER=A12345 LOCATION=1-2");
    EXPECT_EQ(UsbHardwareId(0x067b, 0x2303, "", "1-1.3"), "USB VID:PID=067B:2303 LOCATION=1-1.3");
    EXPECT_EQ(UsbHardwareId(0x1a86, 0x7523, "", ""), "USB VID:PID=1A86:7523");
}

}  // namespace
}  // namespace lirandol
