// SPDX-License-Identifier: GPL-3.0-or-later
// What a test reads at its own end of an acceptor's line.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace lirandol::test {

// Everything that arrives on `fd` until `count` bytes are in, `timeout` has passed or the line
// has ended.
inline std::vector<std::uint8_t> ReceiveBytes(int fd, std::size_t count,
                                              std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::uint8_t> got;
    const auto deadline = Clock::now() + timeout;
    while (got.size() < count && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (::poll(&p, 1, static_cast<int>(std::max<decltype(left.count())>(left.count(), 0))) <=
            0) {
            continue;
        }
        std::uint8_t buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

}  // namespace lirandol::test
