// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/linux/WaitForEventOrQuit.h"

#include <poll.h>

#include <cerrno>

namespace lirandol {

// Blocks with no timeout. EINTR only restarts the wait.
short WaitForEventOrQuit(int fd, short events, int quitFd) {
    pollfd fds[2] = {{fd, events, 0}, {quitFd, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 0;
        }
        // Quit is checked before `fd`, so a quit wins even when both are ready together.
        if ((fds[1].revents & POLLIN) != 0) {
            return 0;
        }
        if (fds[0].revents != 0) {
            return fds[0].revents;
        }
    }
}

}  // namespace lirandol
