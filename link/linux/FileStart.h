// SPDX-License-Identifier: GPL-3.0-or-later
// The first bytes of a small file, read without following a final link or waiting on a device.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace lirandol {

// Up to `most` bytes from the start of `path`; nullopt when it cannot be opened or read, or is
// empty. A final symbolic link is not followed, and a FIFO standing there does not block.
std::optional<std::string> ReadFileStart(const char* path, std::size_t most);

}  // namespace lirandol
