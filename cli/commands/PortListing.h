// SPDX-License-Identifier: GPL-3.0-or-later
// What `lirandol-cli ports` prints.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "link/PortInfo.h"

namespace lirandol::cli {

// One name per line.
void PrintPortNames(std::ostream& out, const std::vector<std::string>& names);

// `ports -v`: each port's name on a line of its own, then what is known of it, one indented line
// each (description, hardware id, stable link); what is not known is left out.
void PrintPortDetails(std::ostream& out, const std::vector<PortInfo>& ports);

}  // namespace lirandol::cli
