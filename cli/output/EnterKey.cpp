// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/EnterKey.h"

#include <iostream>
#include <string>
#include <thread>

namespace lirandol::cli {

void RearmOnEnter(std::shared_ptr<StationControl> control) {
    std::thread([control = std::move(control)] {
        for (std::string line; std::getline(std::cin, line);) {
            control->RequestRearm();
        }
    }).detach();
}

}  // namespace lirandol::cli
