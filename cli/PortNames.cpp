#include "cli/PortNames.h"

#include <algorithm>

namespace lirandol::cli {

std::optional<std::string> CheckPortList(const std::vector<std::string>& names) {
    if (names.empty()) {
        return "список портов пуст";
    }
    for (auto it = names.begin(); it != names.end(); ++it) {
        if (it->empty()) {
            return "в списке портов пустое имя";
        }
        if (std::find(names.begin(), it, *it) != it) {
            return "порт " + *it + " указан дважды";
        }
    }
    return std::nullopt;
}

}  // namespace lirandol::cli
