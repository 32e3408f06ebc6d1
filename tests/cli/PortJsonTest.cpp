// SPDX-License-Identifier: GPL-3.0-or-later
// The --json object of a port and the hardware id the journal records for the name a user gave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/records/PortJson.h"

namespace lirandol::cli {
namespace {

// Three ports of different kinds: a UART that reports no USB ids, serial number or link, a USB
// adapter with a serial number and a by-id link, and a USB adapter without a serial number whose
// link is by-path.
const std::vector<PortInfo> kPorts = {
    {"ttyS0", "16550A UART", "PNP0501", std::nullopt, std::nullopt, "", "", ""},
    {"ttyUSB0", "FT232R USB UART", "USB VID:PID=0403:6001 SER=A12345 LOCATION=1-2", 0x0403, 0x6001,
     "A12345", "1-2", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0"},
    {"ttyUSB3", "USB Serial", "USB VID:PID=1A86:7523 LOCATION=1-3.4", 0x1a86, 0x7523, "", "1-3.4",
     "/dev/serial/by-path/pci-0000:00:14.0-usb-0:3.4:1.0-port0"},
};

// The "time" field changes from run to run, so it is erased before comparing; dump() writes keys
// in sorted order. vid 0x0403 is 1027 and pid 0x6001 is 24577, because they are written as
// numbers, not as hex strings.
TEST(PortInfoJson, HasEveryFieldEmptyOrNullWhereUnknown) {
    nlohmann::json usb = PortInfoJson(kPorts[1]);
    usb.erase("time");
    EXPECT_EQ(
        usb.dump(),
        R"({"description":"FT232R USB UART","event":"port","hardware_id":"USB VID:PID=0403:6001 SER=A12345 LOCATION=1-2","location":"1-2","pid":24577,"port":"ttyUSB0","serial_number":"A12345","stable_link":"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0","vid":1027})");
    // An unknown vid comes out as null, but an unknown text field such as stable_link comes out as
    // an empty string.
    nlohmann::json uart = PortInfoJson(kPorts[0]);
    EXPECT_TRUE(uart.at("vid").is_null());
    EXPECT_EQ(uart.at("stable_link"), "");
}

struct IdCase {
    std::string port;
    std::string hardwareId;
};

// A bare name, a /dev path, and a by-id link with or without /dev all find the same port. For the
// by-path adapter, the expected id is its hardware id with the link added after a space. An
// unknown name, a pts name or an empty name gives "".
TEST(HardwareIdOf, FindsThePortByEachNameItGoesBy) {
    const std::string ftdi = kPorts[1].hardwareId;
    const std::vector<IdCase> cases = {
        {"ttyUSB0", ftdi},
        {"/dev/ttyUSB0", ftdi},
        {"serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0", ftdi},
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0", ftdi},
        {"ttyS0", "PNP0501"},
        {"ttyUSB3",
         "USB VID:PID=1A86:7523 LOCATION=1-3.4 "
         "/dev/serial/by-path/pci-0000:00:14.0-usb-0:3.4:1.0-port0"},
        {"ttyUSB1", ""},
        {"pts/3", ""},
        {"", ""},
    };
    for (const IdCase& c : cases) {
        EXPECT_EQ(HardwareIdOf(c.port, kPorts), c.hardwareId) << c.port;
    }
}

}  // namespace
}  // namespace lirandol::cli
