// SPDX-License-Identifier: GPL-3.0-or-later
// The event thread's sleep: an epoll set that watches one port for input and hang-up, with an
// eventfd beside it that any thread can signal to end the sleep at once.
#pragma once

namespace lirandol {

class WakeableWatch {
  public:
    // SetupComm when the system gives no eventfd or epoll set.
    WakeableWatch();
    ~WakeableWatch();
    WakeableWatch(const WakeableWatch&) = delete;
    WakeableWatch& operator=(const WakeableWatch&) = delete;

    // Watches `fd` edge-triggered for input: bytes that stay unread do not wake the sleep again.
    // SetupComm on failure. One descriptor at a time.
    void Watch(int fd);
    // Stops watching it (a hung-up descriptor would report itself ready for ever). Never fails.
    void Unwatch(int fd) noexcept;

    // Sleeps until input arrives on the watched descriptor, it hangs up, Wake is called, or
    // `timeoutMs` passes (-1: no limit). Returns true when the descriptor reported a hang-up or an
    // error. A wake-up is used up by the sleep it ends. Read on failure.
    bool Sleep(int timeoutMs);
    // Any thread: ends the current or the next Sleep. Never fails.
    void Wake() noexcept;
    // Forgets a wake-up not yet used up.
    void ForgetWake() noexcept;

  private:
    int wakeFd_ = -1;
    int epollFd_ = -1;
};

}  // namespace lirandol
