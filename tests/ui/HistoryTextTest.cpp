// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ui/HistoryText.h"

namespace lirandol {
namespace {

// Line numbers below count from 1, as a reader of the window counts them.
std::string_view Line(std::size_t number) {
    return HistoryLines()[number - 1];
}

// 74 lines joined by '\n' give 73 newlines, because the last line ends the text without one. No
// line may carry a '\r' or '\n' of its own.
TEST(HistoryText, HasItsSeventyFourLinesWithTheLastOneEndingTheText) {
    ASSERT_EQ(HistoryLines().size(), kHistoryLineCount);
    const std::string text = HistoryText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 73);
    EXPECT_FALSE(Line(74).empty());
    EXPECT_TRUE(text.ends_with(Line(74)));
    for (std::string_view line : HistoryLines()) {
        EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos) << line;
    }
}

TEST(HistoryText, KeepsTheFixedLinesWithTheirBlanks) {
    EXPECT_EQ(Line(1), "Версия  1.4 от 22/05/2010 ");
    EXPECT_EQ(Line(3), "Импульсы:");
    EXPECT_EQ(Line(7), "10 рублей - 8 импульсов (по просьбе Mirobel)");
    EXPECT_EQ(Line(16), "10 рублей - образца 1997-2009 года (не магнитятся, биметалл)");
    EXPECT_EQ(Line(21), "BankA: повышенная приёмистость - пониженная защита");
    EXPECT_EQ(Line(27), "3-ый канал - 10 рублей образца 1997-2009 ");
    EXPECT_EQ(Line(30), "6-ой канал - 5 рублей образца с 2009 ");
    EXPECT_EQ(Line(33), std::string(23, ' ') + "ОСОБЕННОСТИ И РЕКОМЕНДАЦИИ");
    for (std::size_t empty : {2u, 8u, 19u, 23u, 31u, 32u, 34u}) {
        EXPECT_TRUE(Line(empty).empty()) << "line " << empty;
    }
    EXPECT_FALSE(Line(35).empty());
}

TEST(HistoryText, NotesCarryEveryFigure) {
    std::string notes;
    for (std::size_t number = 35; number <= 74; ++number) {
        notes += Line(number);
        notes += '\n';
    }
    for (const char* figure :
         {"95%", "99%", "90%", "65%", "75%", "25%", "3 и 20 копеек", "5 копеек", "3, 5 и 20 копеек",
          "десятого", "BankA", "BankB", "P.S.", "P.P.S.", "жетоны"}) {
        EXPECT_NE(notes.find(figure), std::string::npos) << figure;
    }
}

}  // namespace
}  // namespace lirandol
