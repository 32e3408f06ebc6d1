// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes the tool writes, as a console that reads no escape sequences is told them: text as
// UTF-16, the progress lines' two controls as actions, and what a write cut in two waits for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/output/ConsoleText.h"

namespace lirandol::cli {
namespace {

using Kind = ConsoleAction::Kind;

// Each helper builds one expected action: a kind, its UTF-16 text (empty for a control) and a
// number (zero for text).
ConsoleAction Text(std::u16string text) {
    return {Kind::Text, std::move(text), 0};
}
// The number is the erase mode taken from the sequence: "\x1b[2K" gives 2, and "\x1b[K" with no
// count gives 0.
ConsoleAction Erase(int mode) {
    return {Kind::EraseLine, {}, mode};
}
// The number is the line count: "\x1b[3A" gives 3, and "\x1b[A" with no count gives 1.
ConsoleAction Up(int lines) {
    return {Kind::CursorUp, {}, lines};
}

// Each case gives the bytes handed in, the actions they must become, and what must stay unconsumed
// because the bytes end inside a character or a control sequence.
TEST(ConsoleText, TextAndTheTwoControlsBecomeActionsAndTheRestNeverShows) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<ConsoleAction> actions;
        std::string left;
    } cases[] = {
        {"Russian", "Прошито: 1\n", {Text(u"Прошито: 1\n")}, ""},
        {"beyond the first plane", "\xF0\x9F\x94\x8C", {Text(u"\U0001F50C")}, ""},
        {"the status line cleared",
         "\r\x1b[2KCOM6: прошит",
         {Text(u"\r"), Erase(2), Text(u"COM6: прошит")},
         ""},
        {"erase to the end", "a\x1b[K", {Text(u"a"), Erase(0)}, ""},
        {"back to the first of three", "\x1b[3A\r", {Up(3), Text(u"\r")}, ""},
        {"up without a count", "\x1b[A", {Up(1)}, ""},
        {"other controls dropped", "\x1b[1;31mкрасный\x1b[0m\x1b[?25l", {Text(u"красный")}, ""},
        {"a lone escape dropped",
         "a\x1b"
         "b",
         {Text(u"ab")},
         ""},
        {"a broken sequence ends where text starts", "\x1b[1\x01z", {Text(u"\x01z")}, ""},
        {"a bell and a tab are text", "\a\t", {Text(u"\a\t")}, ""},
        {"bytes that are no character", "a\xFF\xC3(b", {Text(u"a\xFFFD\xFFFD(b")}, ""},
        {"a character cut by the write", "Пр\xD0", {Text(u"Пр")}, "\xD0"},
        {"three bytes of four", "x\xF0\x9F\x94", {Text(u"x")}, "\xF0\x9F\x94"},
        {"a sequence cut by the write", "ab\x1b[2", {Text(u"ab")}, "\x1b[2"},
        {"an escape at the very end", "ab\x1b", {Text(u"ab")}, "\x1b"},
        {"nothing", "", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // TakeConsoleActions consumes from its argument, so a copy is passed; only the unfinished
        // tail remains, e.g. "Пр\xD0" leaves "\xD0".
        std::string pending = c.bytes;
        EXPECT_EQ(TakeConsoleActions(pending), c.actions);
        EXPECT_EQ(pending, c.left);
    }
}

TEST(ConsoleText, WhatWaitedIsCompletedByTheNextBytes) {
    std::string pending = "\xD0\x9F\xD1";  // "П" and half of "р"
    EXPECT_EQ(TakeConsoleActions(pending), std::vector<ConsoleAction>{Text(u"П")});
    // The tail "\xD1" joined with "\x80" makes "р", while the new "\x1b[" waits in turn until "2K"
    // completes it.
    pending += "\x80\x1b[";
    EXPECT_EQ(TakeConsoleActions(pending), std::vector<ConsoleAction>{Text(u"р")});
    pending += "2K.";
    // The extra parentheses keep the comma inside the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(TakeConsoleActions(pending), (std::vector<ConsoleAction>{Erase(2), Text(u".")}));
    EXPECT_TRUE(pending.empty());
}

}  // namespace
}  // namespace lirandol::cli
