// Port names given on the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lirandol::cli {

// The names of --ports values, each split at its commas; empty names are kept ("a,,b" gives
// "a", "", "b"), so that CheckPortList can refuse them.
std::vector<std::string> SplitPortList(const std::vector<std::string>& values);

// Checks a --ports list: at least one name, none empty, none repeated. Returns the problem in
// Russian, or nothing when the list is fine.
std::optional<std::string> CheckPortList(const std::vector<std::string>& names);

}  // namespace lirandol::cli
