// SPDX-License-Identifier: GPL-3.0-or-later
// What the help says besides the options: each command's examples and the exit statuses it may
// end with. The manual page is made from the same help, so these are its EXAMPLES and EXIT STATUS.
#pragma once

#include <string>
#include <vector>

#include "ui/HelpLayout.h"

namespace lirandol::cli {

struct Example {
    std::string purpose;  // what it does, said before it
    std::string command;  // as typed
};

// The examples of `command` ("" for the tool as a whole, whose are those of the manual page).
const std::vector<Example>& CommandExamples(const std::string& command);

// The exit statuses `command` may end with ("": every one), with their meanings.
std::vector<HelpEntry> ExitStatusEntries(const std::string& command);

}  // namespace lirandol::cli
