// SPDX-License-Identifier: GPL-3.0-or-later
// What a console is to do with the bytes the tool writes to it: show the UTF-8 text (as UTF-16,
// the console's own characters), and obey the two terminal controls the progress and status lines
// use, erasing the line and moving the cursor up. On Windows a console that reads no escape
// sequences is driven through its API with these (cli/output/win32/ConsoleOutput.cpp); to a file, a
// pipe or a Linux terminal the bytes go out as they are.
#pragma once

#include <string>
#include <vector>

namespace lirandol::cli {

struct ConsoleAction {
    enum class Kind {
        Text,       // `text`
        EraseLine,  // `count` 0: from the cursor to the end, 1: from the start to the cursor, 2:
                    // all
        CursorUp,   // `count` lines, the column kept
    };
    Kind kind = Kind::Text;
    std::u16string text;
    int count = 0;

    bool operator==(const ConsoleAction&) const = default;
};

// Takes from the front of `pending` the actions it holds whole and leaves in it only what may
// still be completed by the next bytes: the start of a character or of a control sequence at its
// very end. A byte that starts no valid character shows as U+FFFD; a control sequence other than
// the two is dropped, never shown as text.
std::vector<ConsoleAction> TakeConsoleActions(std::string& pending);

}  // namespace lirandol::cli
