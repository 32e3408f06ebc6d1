// SPDX-License-Identifier: GPL-3.0-or-later
// Several virtual acceptors started together, with their port names in the same order: the ports
// a batch search or run is given, in the tests and the benchmarks alike.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sim/VirtualAcceptor.h"

namespace lirandol::test {

struct VirtualAcceptors {
    explicit VirtualAcceptors(int count);

    // How many of the acceptors' memories hold the image.
    int Intact() const;
    // Whether each acceptor's port is closed, as often as it was opened, within `timeout`.
    bool EveryPortClosed(std::chrono::milliseconds timeout) const;

    std::vector<std::unique_ptr<VirtualAcceptor>> list;
    std::vector<std::string> ports;
};

}  // namespace lirandol::test
