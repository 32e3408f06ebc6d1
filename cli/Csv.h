// CSV as RFC 4180 writes it: fields separated by commas, records ended by CRLF, a field quoted
// when it holds a comma, a quote, a line break or leading or trailing space, its quotes doubled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lirandol::cli {

std::string CsvField(std::string_view text);

// The fields joined into one record, with its CRLF.
std::string CsvRecord(const std::vector<std::string>& fields);

}  // namespace lirandol::cli
