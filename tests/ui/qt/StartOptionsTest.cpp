// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QStringList>

#include "tests/ui/qt/QtPrinting.h"
#include "ui/qt/StartOptions.h"

namespace lirandol {
namespace {

using Outcome = ParsedStart::Outcome;

// Puts the program name in front, where argv holds it, so each case lists only the options that
// follow it.
ParsedStart Parse(QStringList arguments) {
    arguments.prepend("lirandol");
    return ParseStartOptions(arguments);
}

// With nothing given, the parse must still run, with simulate off and ports absent; an absent
// optional, not an empty list, is what leaves the search to the installed ports.
TEST(StartOptions, WithoutOptionsTheSearchProbesTheInstalledPorts) {
    const ParsedStart parsed = Parse({});
    EXPECT_EQ(parsed.outcome, Outcome::Run);
    EXPECT_FALSE(parsed.options.simulate);
    EXPECT_FALSE(parsed.options.ports.has_value());
}

// The value may follow as its own argument or after '=', with a space after a comma trimmed away,
// and a repeated --ports appends to the list before it; each spelling must give the same names in
// the same order.
TEST(StartOptions, PortsAreKeptInTheirOrder) {
    const std::vector<std::string> expected = {"ttyUSB1", "pts/3", "ttyS0"};
    for (const QStringList& arguments :
         {QStringList{"--ports", "ttyUSB1,pts/3,ttyS0"},
          QStringList{"--ports=ttyUSB1, pts/3,ttyS0"},
          QStringList{"--ports", "ttyUSB1,pts/3", "--ports", "ttyS0"}}) {
        const ParsedStart parsed = Parse(arguments);
        // ASSERT rather than EXPECT, so a spelling that fails to run prints the parser's message
        // and stops before its ports are compared.
        ASSERT_EQ(parsed.outcome, Outcome::Run) << parsed.text.toStdString();
        EXPECT_EQ(parsed.options.ports, expected) << arguments.join(' ').toStdString();
    }
}

TEST(StartOptions, SimulateStandsAlone) {
    const ParsedStart parsed = Parse({"--simulate"});
    EXPECT_EQ(parsed.outcome, Outcome::Run);
    EXPECT_TRUE(parsed.options.simulate);
}

// Said in Russian like lirandol-cli's, each mistake named for what it is.
TEST(StartOptions, WrongCommandLinesAreUsageErrorsThatSayWhatIsWrong) {
    // The text compared is the bare problem, with no program name in front and no pointer to
    // --help; those are added by StartUsageErrorText, checked below.
    const std::pair<QStringList, std::string> cases[] = {
        {{"--ports"}, "--ports: не указано значение ИМЯ,ИМЯ,..."},
        {{"--ports", ""}, "в списке портов пустое имя"},
        {{"--ports", "a,,b"}, "в списке портов пустое имя"},
        {{"--simulate", "--ports", "a"}, "--simulate нельзя указывать вместе с --ports"},
        {{"--simulate=1"}, "--simulate: у этого флага не бывает значения"},
        {{"--unknown"}, "неизвестный параметр --unknown"},
        {{"--simulat"}, "неизвестный параметр --simulat (может быть, --simulate?)"},
        {{"-x"}, "неизвестный параметр -x"},
        {{"extra"}, "лишний аргумент: extra"},
    };
    for (const auto& [arguments, problem] : cases) {
        const ParsedStart parsed = Parse(arguments);
        EXPECT_EQ(parsed.outcome, Outcome::UsageError) << arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.text.toStdString(), problem);
    }
    // The problem is wrapped as "lirandol: " plus the problem and a newline, then a second line
    // naming --help, itself ended by a newline.
    EXPECT_EQ(StartUsageErrorText("лишний аргумент: extra").toStdString(),
              "lirandol: лишний аргумент: extra\nПодробнее: lirandol --help\n");
}

// Qt's own options are written with one dash and a word; until QApplication has taken them out,
// a mistake found beside them may be none.
TEST(StartOptions, QtsOwnOptionsAreToldFromTheProgramsMistakes) {
    // One dash before a word, whether its value follows apart or joined by '=', is enough; the
    // --prot beside it does not change the answer, while "-x", a single letter, does not count.
    EXPECT_TRUE(MayHoldQtOptions({"lirandol", "-platform", "offscreen", "--prot"}));
    EXPECT_TRUE(MayHoldQtOptions({"lirandol", "-style=fusion"}));
    EXPECT_FALSE(MayHoldQtOptions({"lirandol", "--prot", "-x", "extra"}));
}

// Help is asked for at two widths, and the second argument to ParseStartOptions is that width;
// each fragment must appear and no line may pass it.
TEST(StartOptions, HelpNamesEveryOptionFitsItsWidthAndEndsWithTheExitStatuses) {
    for (const std::size_t width : {80U, 50U}) {
        const ParsedStart parsed = ParseStartOptions({"lirandol", "--help"}, width);
        EXPECT_EQ(parsed.outcome, Outcome::Help);
        const std::string text = parsed.text.toStdString();
        for (const char* part :
             {"Использование: lirandol [ПАРАМЕТРЫ]\n", "  -h, --help ", "  -v, --version ",
              "--simulate", "--ports ИМЯ,ИМЯ,...", "Нельзя вместе с: --ports.", "Примеры:\n",
              "    $ lirandol --simulate\n", "Коды завершения:\n", "  128+n "}) {
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        }
        // QString::size counts UTF-16 units, so each Cyrillic letter counts as one column, not as
        // its two UTF-8 bytes; the empty piece after a final newline passes trivially.
        for (const QString& line : parsed.text.split('\n')) {
            EXPECT_LE(static_cast<std::size_t>(line.size()), width) << line.toStdString();
        }
    }
}

}  // namespace
}  // namespace lirandol
