// SPDX-License-Identifier: GPL-3.0-or-later
// How wide the help may be: the width of the terminal that standard output shows on, or 80
// columns when it is a file or a pipe (what help2man reads, too). One implementation per platform
// (process/linux/, process/win32/).
#pragma once

#include <cstddef>

namespace lirandol {

inline constexpr std::size_t kColumnsOffTerminal = 80;
// Narrower terminals are laid out as this wide, which is the least a help list can be read in.
inline constexpr std::size_t kFewestColumns = 30;

std::size_t StandardOutputColumns();

}  // namespace lirandol
