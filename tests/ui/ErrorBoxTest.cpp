// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ui/ErrorBox.h"

namespace lirandol {
namespace {

// One input text and the text expected from it. Both tables below use it.
struct TextCase {
    const char* message;
    const char* shown;
};

// The cases put the line at '.' itself (0x2E). A stop is added after letters, digits and '/'. No
// stop is added to the empty message, or after '.', '!', '-', ')' or a trailing blank.
TEST(ErrorBoxText, AddsAFullStopOnlyAfterACharacterThatSortsAfterIt) {
    const TextCase cases[] = {
        {"", ""},
        {"Порт занят другой программой", "Порт занят другой программой."},
        {"Ошибка записи в порт", "Ошибка записи в порт."},
        {"Port busy", "Port busy."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},      // '!' is 0x21, before '.'
        {"Value -", "Value -"},  // '-' is 0x2D, just before '.'
        {"Path /", "Path /."},   // '/' is 0x2F, just after '.'
        {"Code 5", "Code 5."},
        {"Trailing blank ", "Trailing blank "},
        {"(в скобках)", "(в скобках)"},  // ')' is 0x29
        {"Ё", "Ё."},
        {"Многоточие…", "Многоточие…."},  // U+2026 sorts after '.', like any letter
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
    }
}

// A lone lead byte 0xD0, or a stray continuation byte 0x80, still counts as a last character that
// sorts after '.'. The text is not rejected for the broken UTF-8, and no stop is held back because
// of it.
TEST(ErrorBoxText, BrokenUtf8AtTheEndStillGetsItsFullStop) {
    EXPECT_EQ(ErrorBoxText("abc\xD0"), "abc\xD0.");
    EXPECT_EQ(ErrorBoxText("\x80"), "\x80.");
}

// The cases take the name after the last '/' or '\\' and cut it at its first '.'. The first letter
// keeps its case and every letter after it is lowered, Cyrillic and Latin-1 included. A path
// ending in a separator, or a name starting with '.', gives "".
TEST(ApplicationTitle, IsTheFileNameCutAtTheFirstFullStopInLowerCaseAfterTheFirstLetter) {
    const TextCase cases[] = {
        {"C:\\Tools\\LIRANDOL.EXE", "Lirandol"},
        {"C:\\Program Files\\Lirandol\\Lirandol.exe", "Lirandol"},
        {"/usr/bin/lirandol", "lirandol"},  // the first letter stays as it is
        {"/opt/Lirandol/bin/LIRANDOL", "Lirandol"},
        {"./build/ui_qt_tests", "ui_qt_tests"},
        {"D:/mixed\\sep/ProGram.Tar.GZ", "Program"},
        {"C:\\Утилиты\\ЛИРАНДОЛ.EXE", "Лирандол"},
        {"/home/техник/ЁЖИК", "Ёжик"},
        {"ÀÉÎ.exe", "Àéî"},
        {"lirandol", "lirandol"},
        {"/usr/bin/", ""},
        {".hidden", ""},
        {"", ""},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(ApplicationTitle(c.message), c.shown) << c.message;
    }
}

}  // namespace
}  // namespace lirandol
