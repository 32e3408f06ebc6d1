// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/ProgressBar.h"

#include <algorithm>
#include <cstdio>

namespace lirandol::cli {

std::string ProgressBar(int sent, int total) {
    constexpr int kWidth = 30;
    // With 120 of 187, 120*30/187 = 19 '#' and 11 spaces. The clamp keeps the bar within 30
    // columns when `sent` is negative or above `total`; a total of 0 or less draws an empty bar.
    const int filled = total > 0 ? std::clamp(sent * kWidth / total, 0, kWidth) : 0;
    char count[32];
    // %3d pads the count to three columns, so the bar does not shift as the count grows.
    std::snprintf(count, sizeof count, "] %3d/%d", sent, total);
    std::string bar(1, '[');
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), ' ');
    bar.append(count);
    return bar;
}

}  // namespace lirandol::cli
