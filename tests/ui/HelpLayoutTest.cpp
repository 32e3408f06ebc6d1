// SPDX-License-Identifier: GPL-3.0-or-later
// The help's layout: lines no wider than the terminal, broken only between words, and lists with
// their descriptions in one column and each note on a line of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TextLines.h"
#include "ui/HelpLayout.h"

namespace lirandol {
namespace {

using test::TextLines;
using test::TextWords;

// A sentence long enough to need several lines at each width below, with a long word, an em dash
// and parentheses in it.
const std::string kText =
    "Режим станции: прошивать каждый подключаемый монетоприёмник до Ctrl+C (Enter — прошить "
    "снова те, что на месте).";

TEST(WrapText, KeepsEveryWordWholeWithinTheWidth) {
    for (const std::size_t width : {80U, 40U, 30U, 18U}) {
        SCOPED_TRACE(width);
        // Each width is checked with TextColumns rather than byte length, since each Cyrillic
        // letter takes two bytes in UTF-8. Every line must start with the 4-column indent and have
        // a non-blank at index 4, so no break may leave a leading space.
        const std::string wrapped = WrapText(kText, width, 4);
        // Equal word lists show that wrapping neither drops, splits nor joins a word.
        EXPECT_EQ(TextWords(wrapped), TextWords(kText));
        for (const std::string& line : TextLines(wrapped)) {
            EXPECT_LE(TextColumns(line), width) << line;
            EXPECT_EQ(line.substr(0, 4), "    ") << line;
            EXPECT_NE(line[4], ' ') << line;
        }
    }
    // Empty input gives empty output, not a lone newline.
    EXPECT_EQ(WrapText("", 80), "");
}

TEST(WrapText, AWordLongerThanTheLineStandsWholeOnItsOwn) {
    // "монетоприёмников" is 16 columns wide, twice the width of 8. It still stands whole on a line
    // of its own rather than being broken.
    EXPECT_EQ(WrapText("a монетоприёмников b", 8), "a\nмонетоприёмников\nb\n");
}

TEST(WrapCommand, GoesOnAfterABackslashWhereTheLineIsTooNarrow) {
    const std::string command = "lirandol-cli program --watch --journal прошивки.csv";
    EXPECT_EQ(WrapCommand(command, 80, 4), "    $ " + command + "\n");
    // At width 40 the first line is 36 columns: 4 indent, "$ ", the words up to "--watch", and "
    // \\". Adding " --journal" would make it 46, so the command goes on below with an indent of 8.
    EXPECT_EQ(WrapCommand(command, 40, 4),
              "    $ lirandol-cli program --watch \\\n"
              "        --journal прошивки.csv\n");
}

TEST(HelpList, PutsDescriptionsInOneColumnAndEachNoteOnItsOwnLine) {
    const std::vector<HelpEntry> entries = {
        {"-h, --help", "Показать эту справку.", {}},
        {"--port ИМЯ", "Прошить этот порт без поиска.", {"Нельзя вместе с: --ports, --all."}},
    };
    // "-h, --help" and "--port ИМЯ" are both 10 columns wide. With the 2-column indent and 3
    // blanks, each description starts at column 15, and the note below starts at that same column.
    EXPECT_EQ(HelpList(entries, 80),
              "  -h, --help   Показать эту справку.\n"
              "  --port ИМЯ   Прошить этот порт без поиска.\n"
              "               Нельзя вместе с: --ports, --all.\n");
}

TEST(HelpList, OnANarrowTerminalALongTermGetsALineOfItsOwn) {
    const std::vector<HelpEntry> entries = {
        {"--ports ИМЯ,ИМЯ,...", kText, {"Нельзя вместе с: --port."}},
        {"-v", "Коротко.", {}},
    };
    const std::size_t width = 40;
    // The 19-column term cannot fit before the column 40 * 2 / 5 = 16, so it gets the first line
    // to itself. The assertion needs the term line, at least two description lines and the "-v"
    // line.
    const std::vector<std::string> lines = TextLines(HelpList(entries, width));
    ASSERT_GE(lines.size(), 4U);
    EXPECT_EQ(lines[0], "  --ports ИМЯ,ИМЯ,...");
    const std::size_t column = lines[1].find_first_not_of(' ');
    EXPECT_EQ(column, width * 2 / 5);
    std::string description;
    // The loop skips the term line and the last ("-v") line. Every line between them is gathered
    // as description and note, and each must start at the same column.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        EXPECT_LE(TextColumns(lines[i]), width) << lines[i];
        EXPECT_EQ(lines[i].find_first_not_of(' '), column) << lines[i];
        description += lines[i] + " ";
    }
    EXPECT_EQ(TextWords(description), TextWords(kText + " Нельзя вместе с: --port."));
    // A short term shares its line with its description: 2 indent, 2 columns for "-v", then column
    // - 4 blanks.
    EXPECT_EQ(lines.back(), "  -v" + std::string(column - 4, ' ') + "Коротко.");
}

}  // namespace
}  // namespace lirandol
