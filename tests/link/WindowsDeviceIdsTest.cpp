// SPDX-License-Identifier: GPL-3.0-or-later
// The USB facts read out of the device manager's strings for a serial port, for ids as Windows
// and the adapters' drivers write them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "link/WindowsDeviceIds.h"

namespace lirandol {
namespace {

struct PortCase {
    std::string instanceId;
    std::string parentInstanceId;
    std::string locationPath;
    std::string friendlyName;
    std::string description;
    std::string hardwareId;
    std::optional<std::uint16_t> vid;
    std::optional<std::uint16_t> pid;
    std::string serialNumber;
};

TEST(DescribeWindowsPort, ReadsIdsSerialAndPlaceFromEachKindOfInstanceId) {
    const std::string onePort = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)";
    const PortCase cases[] = {
        // FTDI's own bus: "+" between the fields, the channel letter after the serial number.
        {"FTDIBUS\\VID_0403+PID_6001+A12345A\\0000", "USB\\VID_0403&PID_6001\\A12345", onePort,
         "USB Serial Port (COM3)", "USB Serial Port",
         "USB VID:PID=0403:6001 SER=A12345 LOCATION=1-2", 0x0403, 0x6001, "A12345"},
        // No serial number: Windows made the instance up ("&" in it).
        {"USB\\VID_067B&PID_2303\\5&2A3B4C5D&0&2", "USB\\ROOT_HUB30\\4&1F2E3D4C&0&0",
         "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(3)", "Prolific USB-to-Serial Comm Port (COM3)",
         "Prolific USB-to-Serial Comm Port", "USB VID:PID=067B:2303 LOCATION=1-1.3", 0x067b, 0x2303,
         ""},
        // A serial number the device reported, lower-case hex in the ids.
        {"USB\\VID_2341&PID_0043\\85735313233351F0E1C1", "", onePort, "Arduino Uno (COM3)",
         "Arduino Uno", "USB VID:PID=2341:0043 SER=85735313233351F0E1C1 LOCATION=1-2", 0x2341,
         0x0043, "85735313233351F0E1C1"},
        {"USB\\VID_10c4&PID_ea60\\0001", "", "", "Silicon Labs CP210x (COM3)",
         "Silicon Labs CP210x", "USB VID:PID=10C4:EA60 SER=0001", 0x10c4, 0xea60, "0001"},
        // One interface of a composite device: the serial number is its parent's.
        {"USB\\VID_0403&PID_6010&MI_01\\6&1A2B3C4D&0&0001", "USB\\VID_0403&PID_6010\\FT2ABC",
         "PCIROOT(0)#PCI(1400)#USBROOT(1)#USB(4)#USBMI(1)", "USB Serial Port (COM3)",
         "USB Serial Port", "USB VID:PID=0403:6010 SER=FT2ABC LOCATION=2-4:1.1", 0x0403, 0x6010,
         "FT2ABC"},
        // A parent of another device lends it no serial number.
        {"USB\\VID_0403&PID_6010&MI_00\\6&1A2B3C4D&0&0000", "USB\\VID_1234&PID_5678\\OTHER", "",
         "USB Serial Port (COM3)", "USB Serial Port", "USB VID:PID=0403:6010", 0x0403, 0x6010, ""},
        // A built-in port and other buses: the instance id as it is; the friendly name kept
        // whole when it does not end in this port's name.
        {"ACPI\\PNP0501\\1",
         "",
         "ACPI(_SB_)#ACPI(PCI0)#ACPI(LPCB)#ACPI(UAR1)",
         "Communications Port (COM3)",
         "Communications Port",
         "ACPI\\PNP0501\\1",
         {},
         {},
         ""},
        {"ROOT\\PORTS\\0000",
         "",
         "",
         "Virtual Port (COM9)",
         "Virtual Port (COM9)",
         "ROOT\\PORTS\\0000",
         {},
         {},
         ""},
        // Malformed ids give no USB facts, and are shown as they are.
        {"USB\\VID_04031&PID_6001\\X", "", "", "", "", "USB\\VID_04031&PID_6001\\X", {}, {}, ""},
        {"USB\\VID_0403\\X", "", "", "", "", "USB\\VID_0403\\X", {}, {}, ""},
        {"USB\\VID_0403&PID_60G1\\X", "", "", "", "", "USB\\VID_0403&PID_60G1\\X", {}, {}, ""},
        {"FTDIBUS\\VID_0403+PID_6001", "", "", "", "", "FTDIBUS\\VID_0403+PID_6001", {}, {}, ""},
        {"", "", "", "", "", "", {}, {}, ""},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.instanceId);
        const PortInfo info = DescribeWindowsPort("COM3", c.friendlyName, c.instanceId,
                                                  c.parentInstanceId, c.locationPath);
        EXPECT_EQ(info.name, "COM3");
        EXPECT_EQ(info.description, c.description);
        EXPECT_EQ(info.hardwareId, c.hardwareId);
        EXPECT_EQ(info.vid, c.vid);
        EXPECT_EQ(info.pid, c.pid);
        EXPECT_EQ(info.serialNumber, c.serialNumber);
        EXPECT_EQ(info.stableLink, "");
    }
}

TEST(UsbLocationFromPath, FollowsTheHubsFromTheRoot) {
    EXPECT_EQ(UsbLocationFromPath("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)", std::nullopt), "1-2");
    EXPECT_EQ(UsbLocationFromPath("PCIROOT(0)#PCI(1A00)#USBROOT(2)#USB(1)#USB(4)#USB(3)", 0),
              "3-1.4.3:1.0");
    EXPECT_EQ(UsbLocationFromPath("ACPI(_SB_)#ACPI(PCI0)#ACPI(LPCB)#ACPI(UAR1)", std::nullopt), "");
    EXPECT_EQ(UsbLocationFromPath("PCIROOT(0)#USBROOT(x)#USB(2)", std::nullopt), "");
    EXPECT_EQ(UsbLocationFromPath("", std::nullopt), "");
}

}  // namespace
}  // namespace lirandol
