// Port names given on the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lirandol::cli {

// Checks a --ports list: at least one name, none empty, none repeated. Returns the problem in
// Russian, or nothing when the list is fine.
std::optional<std::string> CheckPortList(const std::vector<std::string>& names);

}  // namespace lirandol::cli
