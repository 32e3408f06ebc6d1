// SPDX-License-Identifier: GPL-3.0-or-later
// CSV as RFC 4180 writes it: fields separated by commas, records ended by CRLF, a field quoted
// when it holds a comma, a quote, a line break or leading or trailing space, its quotes doubled.
// The fields are made safe for a spreadsheet first: bytes that are no UTF-8 become U+FFFD (the file
// declares UTF-8), and a field a spreadsheet would take as a formula (one that begins with "=",
// "+", "-", "@", a tab or a carriage return) gets a leading apostrophe, so it shows as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lirandol::cli {

std::string CsvField(std::string_view raw);

// The fields joined into one record, with its CRLF.
std::string CsvRecord(const std::vector<std::string>& fields);

}  // namespace lirandol::cli
