// SPDX-License-Identifier: GPL-3.0-or-later
// The bar of a progress line: "[#######        ] 120/187", the same for one run and for many.
#pragma once

#include <string>

namespace lirandol::cli {

// `sent` of `total` frames, drawn in a bar of fixed width.
std::string ProgressBar(int sent, int total);

}  // namespace lirandol::cli
