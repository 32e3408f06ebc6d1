// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/linux/FileStart.h"

#include <fcntl.h>
#include <unistd.h>

namespace lirandol {

std::optional<std::string> ReadFileStart(const char* path, std::size_t most) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string content(most, '\0');
    // There is only one read, with no retry, so a short read gives back fewer than `most` bytes
    // even when the file holds more.
    const ssize_t length = ::read(fd, content.data(), content.size());
    ::close(fd);
    // A read error (-1, EAGAIN from a non-blocking source among them) and an empty file (0) both
    // give nullopt.
    if (length <= 0) {
        return std::nullopt;
    }
    content.resize(static_cast<std::size_t>(length));
    return content;
}

}  // namespace lirandol
