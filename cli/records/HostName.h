// SPDX-License-Identifier: GPL-3.0-or-later
// This computer's name, for the records it writes; empty when the system does not tell it.
#pragma once

#include <string>

namespace lirandol::cli {

std::string HostName();

}  // namespace lirandol::cli
