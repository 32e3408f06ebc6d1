/*
 * Turns --ports values into single names and vets the resulting list.
 */
#include "cli/PortNames.h"

#include <algorithm>

namespace lirandol::cli {

std::vector<std::string> SplitPortList(const std::vector<std::string>& values) {
    std::vector<std::string> names;
    for (const std::string& value : values) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = value.find(',', start);
            names.push_back(
                value.substr(start, comma == std::string::npos ? comma : comma - start));
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    return names;
}

std::optional<std::string> CheckPortList(const std::vector<std::string>& names) {
    if (names.empty()) {
        return "список портов пуст";
    }
    for (auto it = names.begin(); it != names.end(); ++it) {
        if (it->empty()) {
            return "в списке портов пустое имя";
        }
        // Each name is searched for only among those before it, so the error names the second
        // occurrence.
        if (std::find(names.begin(), it, *it) != it) {
            return "порт " + *it + " указан дважды";
        }
    }
    return std::nullopt;
}

}  // namespace lirandol::cli
