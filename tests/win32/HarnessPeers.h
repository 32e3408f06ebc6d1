// SPDX-License-Identifier: GPL-3.0-or-later
// The far ends of the plain pseudo-terminals that wine-serial-harness puts behind COM ports for
// this program (its --peer lines), driven from here over the harness's control connection: the
// Windows program cannot reach a pseudo-terminal's far end itself.
#pragma once

// winsock2.h before windows.h, which would bring the old winsock.h in.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lirandol::test {

class HarnessPeers {
  public:
    // Connects to the harness named in LIRANDOL_HARNESS_PEERS; every request fails the test
    // when there is none.
    HarnessPeers();
    ~HarnessPeers();
    HarnessPeers(const HarnessPeers&) = delete;
    HarnessPeers& operator=(const HarnessPeers&) = delete;

    // Peer `peer` answers each open with the acceptor's reply, a while after it.
    void AnswerEachOpen(int peer);
    // Once `bytes` have come in, peer `peer` hangs up for good, as an adapter pulled out.
    void HangUpAfter(int peer, std::size_t bytes);
    // Whether `bytes` have come in to peer `peer` within `timeout`.
    bool WaitForBytes(int peer, std::size_t bytes, std::chrono::milliseconds timeout);
    // Every byte peer `peer` has taken in.
    std::vector<std::uint8_t> Received(int peer);

  private:
    // One request, one answer; any thread.
    std::string Ask(const std::string& request);

    std::mutex mutex_;
    SOCKET socket_ = INVALID_SOCKET;
    std::string pending_;  // what came after the last answer's end
};

}  // namespace lirandol::test
