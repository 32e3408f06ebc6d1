// SPDX-License-Identifier: GPL-3.0-or-later
// The bench window's command line and the words for a row's adapter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/bench/AdapterText.h"
#include "ui/bench/BenchOptions.h"

namespace lirandol {
namespace {

// Options after --bench may come as "--name value" or "--name=value", and both forms can appear in
// one command line.
TEST(BenchOptions, TakesTheStationsOptionsOnlyWithBench) {
    const ParsedBench bench = ParseBenchArguments(
        {"--bench", "--ports", "COM3,COM4", "--ports=COM5", "--journal", "C:\\j.csv", "--count=8"});
    EXPECT_TRUE(bench.bench);
    EXPECT_EQ(bench.error, "");
    // The two --ports options add to each other in the order given: "COM3,COM4" and then "COM5"
    // give three ports, not just the last list.
    EXPECT_EQ(bench.options.ports, (std::vector<std::string>{"COM3", "COM4", "COM5"}));
    EXPECT_EQ(bench.options.journal, "C:\\j.csv");
    EXPECT_EQ(bench.options.count, 8);
    EXPECT_FALSE(bench.options.simulate);

    // --bench switches bench parsing on wherever it stands, so a flag before it still counts.
    EXPECT_TRUE(ParseBenchArguments({"--simulate", "--bench"}).options.simulate);
    // Without --bench the arguments are the main window's, which takes none: left alone.
    EXPECT_FALSE(ParseBenchArguments({"--count", "x"}).bench);
    // Without --bench nothing is checked, so even a value that is not a number gives no error.
    EXPECT_EQ(ParseBenchArguments({"--count", "x"}).error, "");
}

TEST(BenchOptions, RefusesWhatTheStationWouldNot) {
    // Each case pairs an argument list with the exact message the technician is meant to read.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--bench", "--count", "0"}, "--count: нужно целое число от 1 до 2147483647, указано: 0"},
        {{"--bench", "--count", "8x"},
         "--count: нужно целое число от 1 до 2147483647, указано: 8x"},
        {{"--bench", "--count"}, "--count: не указано значение"},
        {{"--bench", "--journal="}, "--journal: пустое имя журнала"},
        {{"--bench", "--simulate", "--ports", "COM3"},
         "--simulate нельзя указывать вместе с --ports"},
        {{"--bench", "--all"}, "неизвестный параметр --all"},
        {{"--bench", "--simulate=1"}, "--simulate: у этого флага не бывает значения"},
    };
    for (const auto& [arguments, error] : cases) {
        // The last argument is printed with a failure, so the failing case can be told apart.
        EXPECT_EQ(ParseBenchArguments(arguments).error, error) << arguments.back();
    }
    // The port list is checked as the command line checks it.
    EXPECT_NE(ParseBenchArguments({"--bench", "--ports", "COM3,,COM4"}).error, "");
    // The same port named twice is refused too.
    EXPECT_NE(ParseBenchArguments({"--bench", "--ports", "COM3,COM3"}).error, "");
}

TEST(AdapterText, NamesTheProductItsIdsAndItsSerialOrItsSocket) {
    PortInfo ftdi{"ttyUSB0", "FT232R USB UART",
                  "",        0x0403,
                  0x6001,    "A12345",
                  "1-2",     "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0"};
    // The ids are printed as four lowercase hex digits each, so 0x0403 and 0x6001 become
    // "0403:6001", and the serial comes after them.
    EXPECT_EQ(AdapterText(ftdi), "FT232R USB UART, 0403:6001, A12345");
    PortInfo ch340{
        "ttyUSB1", "USB Serial", "",    0x1a86,
        0x7523,    "",           "1-3", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0"};
    // With no serial, the last field (the by-path link) is shown instead, and "1-3" is left out.
    EXPECT_EQ(AdapterText(ch340),
              "USB Serial, 1a86:7523, /dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0");
    PortInfo windows{"COM3", "USB-SERIAL CH340",     "", 0x1a86, 0x7523,
                     "",     "Port_#0002.Hub_#0001", ""};
    // With no serial and no link, the field before the link is shown.
    EXPECT_EQ(AdapterText(windows), "USB-SERIAL CH340, 1a86:7523, Port_#0002.Hub_#0001");
    // With no ids and no other detail, only the product words are left.
    EXPECT_EQ(AdapterText(PortInfo{"ttyS0", "16550A", "", {}, {}, "", "", ""}), "16550A");

    // The device path "/dev/ttyUSB0" finds the entry named "ttyUSB0", even though it is second in
    // the list.
    EXPECT_EQ(AdapterTextOf("/dev/ttyUSB0", {ch340, ftdi}), AdapterText(ftdi));
    // A name that matches no entry gives empty text.
    EXPECT_EQ(AdapterTextOf("ttyUSB9", {ch340, ftdi}), "");
}

}  // namespace
}  // namespace lirandol
