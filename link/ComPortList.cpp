// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ComPortList.h"

#include <algorithm>
#include <cctype>

namespace lirandol {

namespace {

char LowerAscii(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

bool PortNameLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return LowerAscii(x) < LowerAscii(y);
    });
}

void SortPortNames(std::vector<std::string>& names) {
    // Stable, so names that differ only in case keep the order the system listed them in.
    std::stable_sort(names.begin(), names.end(), PortNameLess);
}

}  // namespace lirandol
