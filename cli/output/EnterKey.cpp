// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/EnterKey.h"

#include <iostream>
#include <string>
#include <thread>

namespace lirandol::cli {

void RearmOnEnter(std::shared_ptr<StationControl> control) {
    // A read of std::cin flushes std::cout first while the two are tied: from this thread that
    // would touch standard output under the feet of the thread that writes it (and of its check,
    // which goes when the command ends while this thread still waits for a line). The station
    // flushes what it writes itself.
    std::cin.tie(nullptr);
    std::thread([control = std::move(control)] {
        for (std::string line; std::getline(std::cin, line);) {
            control->RequestRearm();
        }
    }).detach();
}

}  // namespace lirandol::cli
