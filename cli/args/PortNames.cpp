// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/args/PortNames.h"

#include <algorithm>
#include <cstdio>

#include "common/Utf8.h"

namespace lirandol::cli {

// Cuts each value at every comma and keeps empty pieces, so "" gives one empty name and "a," gives
// "a" and "". Names from several values are appended in the order given.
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
        // Searches only the names before this one, so a repeat is reported at its second
        // occurrence. Whichever problem comes first in list order is the one returned.
        if (std::find(names.begin(), it, *it) != it) {
            return "порт " + *it + " указан дважды";
        }
    }
    return std::nullopt;
}

std::string PrintableName(std::string_view name) {
    std::string printable;
    for (std::size_t position = 0; position < name.size();) {
        const Utf8Char c = DecodeUtf8At(name, position);
        // C0 is below 0x20; DEL is 0x7F; C1 is 0x80 to 0x9F.
        const bool control = c.codePoint < 0x20 || (c.codePoint >= 0x7F && c.codePoint < 0xA0);
        if (c.valid && !control && c.codePoint != U'\\') {
            printable.append(name.substr(position, c.length));
        } else {
            // Each of the character's c.length bytes is escaped on its own. A 5-byte buffer fits
            // "\xNN" and its terminator.
            for (std::size_t i = 0; i < c.length; ++i) {
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02X",
                              static_cast<unsigned char>(name[position + i]));
                printable += escaped;
            }
        }
        position += c.length;
    }
    return printable;
}

}  // namespace lirandol::cli
