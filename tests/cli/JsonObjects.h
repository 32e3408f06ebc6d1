// SPDX-License-Identifier: GPL-3.0-or-later
// The objects of a --json output, one a line, as the tool printed them.
#pragma once

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace lirandol::test {

inline std::vector<nlohmann::json> JsonObjects(const std::string& out) {
    std::vector<nlohmann::json> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(nlohmann::json::parse(line));
    }
    return objects;
}

}  // namespace lirandol::test
