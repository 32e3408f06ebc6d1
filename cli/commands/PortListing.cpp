// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands/PortListing.h"

#include "cli/args/PortNames.h"

namespace lirandol::cli {

namespace {

void PrintField(std::ostream& out, const char* label, const std::string& value) {
    if (!value.empty()) {
        out << "    " << label << PrintableName(value) << '\n';
    }
}

}  // namespace

void PrintPortNames(std::ostream& out, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        out << PrintableName(name) << '\n';
    }
}

void PrintPortDetails(std::ostream& out, const std::vector<PortInfo>& ports) {
    for (const PortInfo& port : ports) {
        out << PrintableName(port.name) << '\n';
        // The labels are padded to one width, so that the values line up.
        PrintField(out, "описание:        ", port.description);
        PrintField(out, "ИД оборудования: ", port.hardwareId);
        PrintField(out, "ссылка:          ", port.stableLink);
    }
}

}  // namespace lirandol::cli
