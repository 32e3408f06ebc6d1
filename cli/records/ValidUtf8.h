// SPDX-License-Identifier: GPL-3.0-or-later
// Text as the tool writes it into files that declare UTF-8 (the --json lines, the journal): every
// byte that starts no valid UTF-8 sequence (a port name the system gave in another encoding)
// becomes U+FFFD, by the very rule the --json writer follows, so both files show a name alike.
#pragma once

#include <string>

namespace lirandol::cli {

std::string ValidUtf8(const std::string& text);

}  // namespace lirandol::cli
