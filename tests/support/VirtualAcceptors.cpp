// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/VirtualAcceptors.h"

namespace lirandol::test {

// Starts `count` acceptors one after another, pushing each into `list` and its port name into
// `ports`, so ports[i] always names the port of list[i].
VirtualAcceptors::VirtualAcceptors(int count) {
    for (int i = 0; i < count; ++i) {
        list.push_back(std::make_unique<VirtualAcceptor>());
        ports.push_back(list.back()->PortName());
    }
}

int VirtualAcceptors::Intact() const {
    int intact = 0;
    for (const auto& acceptor : list) {
        intact += acceptor->Report().MatchesImage() ? 1 : 0;
    }
    return intact;
}

// Every acceptor is waited on, even after an earlier one has failed, because the wait comes before
// `&& closed`. Each wait gets the full `timeout` of its own, so the whole call can take up to
// count times `timeout`.
bool VirtualAcceptors::EveryPortClosed(std::chrono::milliseconds timeout) const {
    bool closed = true;
    for (const auto& acceptor : list) {
        closed = acceptor->WaitFor(
                     [](const AcceptorReport& r) { return !r.portOpen && r.opens == r.closes; },
                     timeout) &&
                 closed;
    }
    return closed;
}

}  // namespace lirandol::test
