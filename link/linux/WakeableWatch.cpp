// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/linux/WakeableWatch.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "link/EComPort.h"

namespace lirandol {

// The epoll set also watches the eventfd, so Wake from another thread ends a Sleep; each failure
// closes what is already open before throwing, since no destructor runs.
WakeableWatch::WakeableWatch() {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        throw EComPort(ComError::SetupComm, errno);
    }
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0) {
        const int error = errno;
        ::close(wakeFd_);
        throw EComPort(ComError::SetupComm, error);
    }
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = wakeFd_;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &wake) != 0) {
        const int error = errno;
        ::close(epollFd_);
        ::close(wakeFd_);
        throw EComPort(ComError::SetupComm, error);
    }
}

WakeableWatch::~WakeableWatch() {
    ::close(epollFd_);
    ::close(wakeFd_);
}

void WakeableWatch::Watch(int fd) {
    epoll_event watch{};
    // Edge-triggered: Sleep never reads the port, so only newly arriving input wakes it, not input
    // already waiting.
    watch.events = EPOLLIN | EPOLLET;
    watch.data.fd = fd;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &watch) != 0) {
        throw EComPort(ComError::SetupComm, errno);
    }
}

void WakeableWatch::Unwatch(int fd) noexcept {
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
}

bool WakeableWatch::Sleep(int timeoutMs) {
    for (;;) {
        epoll_event events[2];
        // A timeout gives 0 and so false; after EINTR the wait starts again with the full timeout.
        const int ready = ::epoll_wait(epollFd_, events, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EComPort(ComError::Read, errno);
        }
        bool hungUp = false;
        for (int i = 0; i < ready; ++i) {
            const epoll_event& event = events[i];
            // Draining the counter keeps the next Sleep from returning at once on an old wake-up.
            if (event.data.fd == wakeFd_) {
                ForgetWake();
            } else if ((event.events & (EPOLLHUP | EPOLLERR)) != 0) {
                hungUp = true;
            }
        }
        return hungUp;
    }
}

void WakeableWatch::Wake() noexcept {
    const std::uint64_t one = 1;
    // Cannot fail short of the counter overflowing, which a wake-up does not need anyway.
    [[maybe_unused]] const ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
}

void WakeableWatch::ForgetWake() noexcept {
    std::uint64_t count = 0;
    // The eventfd is nonblocking, so the loop ends with EAGAIN once the counter is zero.
    while (::read(wakeFd_, &count, sizeof count) > 0) {
    }
}

}  // namespace lirandol
