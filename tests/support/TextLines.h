// SPDX-License-Identifier: GPL-3.0-or-later
// A text taken apart as the tests of what is printed look at it: its lines, and its words
// whatever the line breaks and indents between them.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace lirandol::test {

inline std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline std::vector<std::string> TextWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

}  // namespace lirandol::test
