// SPDX-License-Identifier: GPL-3.0-or-later
// Whether standard error is a terminal, where a progress line may rewrite itself.
#pragma once

namespace lirandol::cli {

bool StandardErrorIsTerminal();

}  // namespace lirandol::cli
