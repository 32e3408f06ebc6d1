// SPDX-License-Identifier: GPL-3.0-or-later
// What the error box shows when an error leaves an event handler: the message with a full stop
// rule, under the application's title. Both desktop front ends draw their box from these.
#pragma once

#include <string>
#include <string_view>

namespace lirandol {

// The message, with a full stop appended unless the message is empty or its last character is a
// full stop or a character that sorts before it (compared as a Unicode code point, so a Cyrillic
// letter gets its full stop like a Latin one).
std::string ErrorBoxText(std::string_view message);

// The executable's file name without its folder (either separator), cut at the first full stop,
// with every letter after the first in lower case: "C:\Tools\LIRANDOL.EXE" gives "Lirandol".
// The first letter is kept as it is.
std::string ApplicationTitle(std::string_view executablePath);

}  // namespace lirandol
