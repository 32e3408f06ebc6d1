/*
 * Escapes text into CSV fields and joins them into CRLF-ended records; a field stays bare unless
 * it holds a separator, a quote, a line break or an edge space.
 */
#include "cli/Csv.h"

namespace lirandol::cli {

namespace {

bool NeedsQuotes(std::string_view text) {
    if (text.find_first_of(",\"\r\n") != std::string_view::npos) {
        return true;
    }
    // A spreadsheet trims unquoted edge spaces; quoted, they survive.
    return !text.empty() && (text.front() == ' ' || text.back() == ' ');
}

}  // namespace

std::string CsvField(std::string_view text) {
    if (!NeedsQuotes(text)) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') {
            // Each quote is doubled, so a"b comes out as "a""b".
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
