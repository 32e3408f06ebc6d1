// SPDX-License-Identifier: GPL-3.0-or-later
// `lirandol-cli image`: the built-in coin-data image, one frame text per line, in sending order.
#pragma once

#include <ostream>

namespace lirandol::cli {

// Whether it got out is asked of standard output as a whole, as for every command.
void RunImageCommand(std::ostream& out);

}  // namespace lirandol::cli
