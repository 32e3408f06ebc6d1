// SPDX-License-Identifier: GPL-3.0-or-later
// What `ports -v` prints for ports of each kind, and for a port the system says nothing about.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands/PortListing.h"

namespace lirandol::cli {
namespace {

TEST(PortListing, DetailsShowEachKnownFieldUnderItsPortAndLeaveOutTheUnknown) {
    const std::vector<PortInfo> ports = {
        {"ttyS0", "16550A UART", "PNP0501", {}, {}, "", "", ""},
        {"ttyUSB0", "FT232R USB UART", "USB VID:PID=0403:6001 SER=A12345 LOCATION=1-2", 0x0403,
         0x6001, "A12345", "1-2", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0"},
        {"ttyGS0", "", "", {}, {}, "", "", ""},
    };
    std::ostringstream out;
    PrintPortDetails(out, ports);
    EXPECT_EQ(out.str(),
              "ttyS0\n"
              "    описание:        16550A UART\n"
              "    ИД оборудования: PNP0501\n"
              "ttyUSB0\n"
              "    описание:        FT232R USB UART\n"
              "    ИД оборудования: USB VID:PID=0403:6001 SER=A12345 LOCATION=1-2\n"
              "    ссылка:          /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0\n"
              "ttyGS0\n");
}

// A device may name itself anything (a USB product string is the device's own): nothing it says
// reaches the terminal as a control sequence.
TEST(PortListing, ControlCharactersInNamesAndDescriptionsArePrintedEscaped) {
    const std::vector<PortInfo> ports = {
        {"tty\x1b]0;x\x07",
         "Evil\x1b[2J\x9b"
         "1m",
         "",
         {},
         {},
         "",
         "",
         ""},
    };
    std::ostringstream details;
    PrintPortDetails(details, ports);
    EXPECT_EQ(details.str(),
              "tty\\x1B]0;x\\x07\n"
              "    описание:        Evil\\x1B[2J\\x9B1m\n");
    std::ostringstream names;
    PrintPortNames(names, {"ttyUSB0", "a\nb"});
    EXPECT_EQ(names.str(), "ttyUSB0\na\\x0Ab\n");
}

}  // namespace
}  // namespace lirandol::cli
