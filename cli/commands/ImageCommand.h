// SPDX-License-Identifier: GPL-3.0-or-later
// `lirandol-cli image`: the built-in coin-data image, one frame text per line, in sending order.
#pragma once

#include <ostream>

namespace lirandol::cli {

int RunImageCommand(std::ostream& out);

}  // namespace lirandol::cli
