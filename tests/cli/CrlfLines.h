// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of a text written with CRLF line ends, as the journal writes them on every system.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lirandol::cli {

// Each line without its CRLF; a text that ends in half a line fails the test.
inline std::vector<std::string> CrlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the text ends in half a line";
    return lines;
}

}  // namespace lirandol::cli
