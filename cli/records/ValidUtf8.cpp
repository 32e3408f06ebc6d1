// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/ValidUtf8.h"

#include <nlohmann/json.hpp>

namespace lirandol::cli {

std::string ValidUtf8(const std::string& text) {
    // The JSON writer's own replacement, then its string read back: the same U+FFFD in the same
    // places as in a --json line.
    const std::string quoted =
        nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return nlohmann::json::parse(quoted).get<std::string>();
}

}  // namespace lirandol::cli
