// SPDX-License-Identifier: GPL-3.0-or-later
// Exit status of lirandol-cli.
#pragma once

namespace lirandol::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitNotFound = 1;       // the search found no acceptor
inline constexpr int kExitUsage = 2;          // the command line was wrong
inline constexpr int kExitPortError = 3;      // a serial-port error ended the action
inline constexpr int kExitImageMismatch = 4;  // a virtual acceptor's memory does not hold the image
// What the tool writes down, the journal or standard output, could not be written: told as a
// wrong command line is.
inline constexpr int kExitNotWritten = kExitUsage;

}  // namespace lirandol::cli
