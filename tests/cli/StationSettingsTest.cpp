// SPDX-License-Identifier: GPL-3.0-or-later
// The station's settings file: the options its lines stand for, and the lines it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/args/StationSettings.h"
#include "tests/support/TestFolder.h"

namespace lirandol::cli {
namespace {

using Arguments = std::vector<std::string>;

// The expectations describe the mapping. Each non-comment line becomes an option and its value, in
// file order. Blank lines, "#" lines and a key with an empty value (spool) give nothing. The
// trailing "\r" and the spaces around key and value are dropped, and a value may itself hold "="
// (lights). In the second call the command line already gives count (as "--count 1") and journal
// (as "--journal=..."), so both spellings drop those keys from the file's part.
TEST(StationSettings, LinesStandForOptionsTheCommandLineDoesNotGive) {
    const std::string text =
        "# comment\n"
        "\n"
        "ports = /dev/ttyUSB0,/dev/ttyUSB1\r\n"
        "  journal=/media/lirandol/журнал.csv  \n"
        "spool =\n"
        "count = 5\n"
        "lights = green=board:green\n";
    EXPECT_EQ(
        StationSettingsArguments("s.conf", text, {}).arguments,
        (Arguments{"--ports", "/dev/ttyUSB0,/dev/ttyUSB1", "--journal",
                   "/media/lirandol/журнал.csv", "--count", "5", "--lights", "green=board:green"}));
    EXPECT_EQ(StationSettingsArguments("s.conf", text, {"--count", "1", "--journal=/tmp/j.csv"})
                  .arguments,
              (Arguments{"--ports", "/dev/ttyUSB0,/dev/ttyUSB1", "--lights", "green=board:green"}));
}

// Expected: an unknown key or a line with no "=" is named by file and line number, and a repeated
// key is named by its key. The first case has a good line before the bad one, yet the arguments
// still come back empty, not partial.
TEST(StationSettings, WrongLinesAreToldWithTheirNumber) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ports = a\nbogus = 1\n", "s.conf, строка 2"},
        {"journal /tmp/x\n", "s.conf, строка 1"},
        {"count = 1\ncount = 2\n", "ключ count уже задан"},
    };
    for (const auto& [text, told] : cases) {
        const SettingsArguments result = StationSettingsArguments("s.conf", text, {});
        ASSERT_TRUE(result.problem) << text;
        EXPECT_NE(result.problem->find(told), std::string::npos) << *result.problem;
        EXPECT_TRUE(result.arguments.empty());
    }
}

// Expected: the file's options go right after the subcommand, ahead of the caller's own options,
// so those come later on the line. Both "--settings FILE" and "--settings=FILE" are found. A key
// also given on the command line (count) is left out. An unreadable file is a problem, not an
// empty file.
TEST(StationSettings, TheFilesOptionsGoInAfterTheSubcommand) {
    const std::filesystem::path folder = test::MakeTestFolder("lirandol-settings");
    const std::string file = (folder / "station.conf").string();
    std::ofstream(file) << "count = 3\n";
    EXPECT_EQ(WithStationSettings({"cli", "program", "--watch", "--settings", file}).arguments,
              (Arguments{"cli", "program", "--count", "3", "--watch", "--settings", file}));
    EXPECT_EQ(
        WithStationSettings({"cli", "program", "--settings=" + file, "--count", "4"}).arguments,
        (Arguments{"cli", "program", "--settings=" + file, "--count", "4"}));
    const SettingsArguments missing =
        WithStationSettings({"cli", "program", "--settings", file + ".absent"});
    ASSERT_TRUE(missing.problem);
    EXPECT_NE(missing.problem->find("не читается"), std::string::npos);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lirandol::cli
