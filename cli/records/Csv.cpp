// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/Csv.h"

#include "cli/records/ValidUtf8.h"

namespace lirandol::cli {

namespace {

bool NeedsQuotes(std::string_view text) {
    if (text.find_first_of(",\"\r\n") != std::string_view::npos) {
        return true;
    }
    // A spreadsheet trims unquoted edge spaces; quoted, they survive.
    return !text.empty() && (text.front() == ' ' || text.back() == ' ');
}

// A spreadsheet takes a cell that begins with one of these as a formula (a tab or a carriage
// return before one is skipped by some), and would run it.
bool LooksLikeFormula(std::string_view text) {
    return !text.empty() &&
           std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

}  // namespace

std::string CsvField(std::string_view raw) {
    std::string cell = ValidUtf8(std::string(raw));
    if (LooksLikeFormula(cell)) {
        cell.insert(0, 1, '\'');  // shown as text, the apostrophe itself hidden
    }
    const std::string_view text = cell;
    if (!NeedsQuotes(text)) {
        return cell;
    }
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string CsvRecord(const std::vector<std::string>& fields) {
    std::string record;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            record += ',';
        }
        record += CsvField(fields[i]);
    }
    record += "\r\n";
    return record;
}

}  // namespace lirandol::cli
