// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/win32/HarnessPeers.h"

#include <gtest/gtest.h>
#include <ws2tcpip.h>

#include <cstdlib>

namespace lirandol::test {

// When the variable is unset, WSAStartup is not called and socket_ stays INVALID_SOCKET, as it
// does when startup or the connection fails; every Ask then fails the test.
HarnessPeers::HarnessPeers() {
    const char* port = std::getenv("LIRANDOL_HARNESS_PEERS");
    WSADATA data{};
    if (port == nullptr || WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return;
    }
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The variable holds the harness's port number on the loopback address; atoi gives 0 for text
    // that is not a number.
    address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
    // A socket that cannot connect is closed and forgotten, so later requests see INVALID_SOCKET
    // rather than a dead socket.
    if (socket_ != INVALID_SOCKET &&
        connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }
}

HarnessPeers::~HarnessPeers() {
    if (socket_ != INVALID_SOCKET) {
        closesocket(socket_);
    }
    WSACleanup();
}

// The mutex covers the whole exchange, so requests from several threads never interleave their
// lines or take each other's answers.
std::string HarnessPeers::Ask(const std::string& request) {
    std::lock_guard lock(mutex_);
    if (socket_ == INVALID_SOCKET) {
        ADD_FAILURE()
            << "no wine-serial-harness --peer around this program (LIRANDOL_HARNESS_PEERS)";
        return "error";
    }
    const std::string line = request + "\n";
    if (send(socket_, line.data(), static_cast<int>(line.size()), 0) !=
        static_cast<int>(line.size())) {
        ADD_FAILURE() << "the harness did not take: " << request;
        return "error";
    }
    // Reads until a newline is buffered; anything after it stays in pending_ for the next request.
    // A closed connection or an error from recv fails the test.
    for (std::size_t end; (end = pending_.find('\n')) == std::string::npos;) {
        char bytes[4096];
        const int got = recv(socket_, bytes, sizeof bytes, 0);
        if (got <= 0) {
            ADD_FAILURE() << "the harness did not answer: " << request;
            return "error";
        }
        pending_.append(bytes, static_cast<std::size_t>(got));
    }
    // The loop's end is scoped to the loop, so the first newline is found again here.
    const std::size_t end = pending_.find('\n');
    std::string answer = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    // An "error" answer fails the test, but it is still returned so callers can tell it apart.
    EXPECT_NE(answer, "error") << request;
    return answer;
}

void HarnessPeers::AnswerEachOpen(int peer) {
    Ask("answer " + std::to_string(peer));
}

void HarnessPeers::HangUpAfter(int peer, std::size_t bytes) {
    Ask("hangup " + std::to_string(peer) + " " + std::to_string(bytes));
}

// Only the answer "1" counts as arrived; a timeout, an "error" answer or a failed exchange all
// give false.
bool HarnessPeers::WaitForBytes(int peer, std::size_t bytes, std::chrono::milliseconds timeout) {
    return Ask("wait " + std::to_string(peer) + " " + std::to_string(bytes) + " " +
               std::to_string(timeout.count())) == "1";
}

std::vector<std::uint8_t> HarnessPeers::Received(int peer) {
    const std::string hex = Ask("received " + std::to_string(peer));
    std::vector<std::uint8_t> bytes;
    if (hex == "error") {
        return bytes;
    }
    // Two hex digits make each byte, so "0aff" gives {0x0A, 0xFF}; a last unpaired digit is
    // dropped by the bound.
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace lirandol::test
