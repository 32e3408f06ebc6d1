// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/linux/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace lirandol {

void OpenClosedStandardStreams() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        // The lowest free number is this one: those below it are open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::close(opened);  // cannot happen; never keep a stray descriptor
        }
    }
}

}  // namespace lirandol
