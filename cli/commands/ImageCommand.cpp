// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands/ImageCommand.h"

#include "protocol/CoinDataFrames.h"

namespace lirandol::cli {

void RunImageCommand(std::ostream& out) {
    // Each frame text goes out as it is, in the array's order, followed by a newline.
    for (std::string_view text : CoinDataFrames) {
        out << text << '\n';
    }
}

}  // namespace lirandol::cli
