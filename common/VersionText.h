// SPDX-License-Identifier: GPL-3.0-or-later
// What `--version` prints: the program and its version, then its copyright and licence, in the
// form help2man turns into the manual page's COPYRIGHT section.
#pragma once

#include <string>
#include <string_view>

namespace lirandol {

// "lirandol-cli 1.4.0\nCopyright 2026 ...\nЛицензия GPL-3.0-or-later ...".
std::string VersionText(std::string_view program, std::string_view version);

}  // namespace lirandol
