// SPDX-License-Identifier: GPL-3.0-or-later
// The wait of a watcher thread (Linux): it blocks until the descriptor it watches has something
// for it, or until its owner writes the quit descriptor (an eventfd) to end the thread.
#pragma once

namespace lirandol {

// Waits until `fd` reports one of `events` (or a hang-up or an error, which poll always reports)
// or `quitFd` is readable, going on through EINTR. Returns `fd`'s reported events; 0 when the
// quit descriptor was written or the wait itself failed, either of which ends the thread.
short WaitForEventOrQuit(int fd, short events, int quitFd);

}  // namespace lirandol
