// SPDX-License-Identifier: GPL-3.0-or-later
// Port names given on the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lirandol::cli {

// The names of --ports values, each split at its commas; empty names are kept ("a,,b" gives
// "a", "", "b"), so that CheckPortList can refuse them.
std::vector<std::string> SplitPortList(const std::vector<std::string>& values);

// Checks a --ports list: at least one name, none empty, none repeated. Returns the problem in
// Russian, or nothing when the list is fine.
std::optional<std::string> CheckPortList(const std::vector<std::string>& names);

// A port name (or a text that holds one) as it may be printed on a terminal: control characters
// (C0, DEL and C1), bytes that are no valid UTF-8 and the backslash itself are written as \xNN
// (each byte of the character), so that a name can neither move the cursor nor change the
// terminal's state, and two different names never print alike.
std::string PrintableName(std::string_view name);

}  // namespace lirandol::cli
