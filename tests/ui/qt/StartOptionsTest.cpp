// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QStringList>

#include "tests/ui/qt/QtPrinting.h"
#include "ui/qt/StartOptions.h"

namespace lirandol {
namespace {

using Outcome = ParsedStart::Outcome;

ParsedStart Parse(QStringList arguments) {
    arguments.prepend("lirandol");
    return ParseStartOptions(arguments);
}

TEST(StartOptions, WithoutOptionsTheSearchProbesTheInstalledPorts) {
    const ParsedStart parsed = Parse({});
    EXPECT_EQ(parsed.outcome, Outcome::Run);
    EXPECT_FALSE(parsed.options.simulate);
    EXPECT_FALSE(parsed.options.ports.has_value());
}

TEST(StartOptions, PortsAreKeptInTheirOrder) {
    const std::vector<std::string> expected = {"ttyUSB1", "pts/3", "ttyS0"};
    for (const QStringList& arguments :
         {QStringList{"--ports", "ttyUSB1,pts/3,ttyS0"},
          QStringList{"--ports=ttyUSB1, pts/3,ttyS0"},
          QStringList{"--ports", "ttyUSB1,pts/3", "--ports", "ttyS0"}}) {
        const ParsedStart parsed = Parse(arguments);
        ASSERT_EQ(parsed.outcome, Outcome::Run) << parsed.text.toStdString();
        EXPECT_EQ(parsed.options.ports, expected) << arguments.join(' ').toStdString();
    }
}

TEST(StartOptions, SimulateStandsAlone) {
    const ParsedStart parsed = Parse({"--simulate"});
    EXPECT_EQ(parsed.outcome, Outcome::Run);
    EXPECT_TRUE(parsed.options.simulate);
}

TEST(StartOptions, WrongCommandLinesAreUsageErrorsWithAReason) {
    for (const QStringList& arguments :
         {QStringList{"--ports"}, QStringList{"--ports", ""}, QStringList{"--ports", "a,,b"},
          QStringList{"--simulate", "--ports", "a"}, QStringList{"--unknown"},
          QStringList{"extra"}}) {
        const ParsedStart parsed = Parse(arguments);
        EXPECT_EQ(parsed.outcome, Outcome::UsageError) << arguments.join(' ').toStdString();
        EXPECT_FALSE(parsed.text.isEmpty());
    }
}

TEST(StartOptions, HelpNamesBothOptions) {
    const ParsedStart parsed = Parse({"--help"});
    EXPECT_EQ(parsed.outcome, Outcome::Help);
    EXPECT_TRUE(parsed.text.contains("--simulate"));
    EXPECT_TRUE(parsed.text.contains("--ports"));
}

}  // namespace
}  // namespace lirandol
