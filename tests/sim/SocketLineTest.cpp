// SPDX-License-Identifier: GPL-3.0-or-later
// The acceptor on a socket line, driven by the test itself through the other end of a socket
// pair: it replies only after it is told that the port was opened, takes in what the socket
// carries, and vanishes when the far end goes.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/CoinDataFrames.h"
#include "protocol/DeviceFrame.h"
#include "sim/SocketLine.h"
#include "sim/VirtualAcceptor.h"
#include "tests/sim/ReceiveBytes.h"

namespace lirandol {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = 3s;
const Bytes kReply(kReplyFrame.bytes.begin(), kReplyFrame.bytes.end());

// An acceptor on one end of a socket pair; the test holds the other.
class SocketAcceptor : public ::testing::Test {
  protected:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        far_ = ends[1];
        auto line = std::make_unique<SocketLine>(ends[0], "pair");
        line_ = line.get();
        acceptor_ = std::make_unique<VirtualAcceptor>(std::move(line), 20ms);
    }
    void TearDown() override {
        acceptor_.reset();
        CloseFar();
    }
    void CloseFar() {
        if (far_ >= 0) {
            ::close(far_);
            far_ = -1;
        }
    }

    Bytes Receive(std::size_t count, std::chrono::milliseconds timeout) const {
        return test::ReceiveBytes(far_, count, timeout);
    }

    int far_ = -1;
    SocketLine* line_ = nullptr;
    std::unique_ptr<VirtualAcceptor> acceptor_;
};

TEST_F(SocketAcceptor, RepliesAfterEachOpenItIsToldOfAndNeverOtherwise) {
    EXPECT_EQ(acceptor_->PortName(), "pair");
    EXPECT_TRUE(Receive(1, 200ms).empty()) << "a reply while the port is closed";

    for (int round = 1; round <= 2; ++round) {
        const auto opened = Clock::now();
        line_->SetPortOpen(true);
        EXPECT_EQ(Receive(5, kPatience), kReply) << "round " << round;
        EXPECT_GE(Clock::now() - opened, 15ms);
        line_->SetPortOpen(false);
        EXPECT_TRUE(acceptor_->WaitFor(
            [&](const AcceptorReport& r) { return r.closes == round && !r.portOpen; }, kPatience));
    }
    EXPECT_TRUE(Receive(1, 200ms).empty()) << "a reply without an open";
    EXPECT_EQ(acceptor_->Report().repliesSent, 2);

    acceptor_->StaySilent();
    line_->SetPortOpen(true);
    EXPECT_TRUE(Receive(1, 200ms).empty());
}

TEST_F(SocketAcceptor, TakesInTheImageWhetherOrNotItKnowsOfTheOpen) {
    // The bytes can reach it before the news of the open does, even the first bytes of a frame
    // whose rest comes after it: none is lost.
    Bytes stream;
    for (const std::string_view text : CoinDataFrames) {
        const DeviceFrame frame = DecodeFrameText(text);
        stream.insert(stream.end(), frame.bytes.begin(), frame.bytes.end());
    }
    const std::size_t half = stream.size() / 2;
    ASSERT_NE(half % kDeviceFrameSize, 0U) << "the split falls inside a frame";
    ASSERT_EQ(::write(far_, stream.data(), half), static_cast<ssize_t>(half));
    ASSERT_TRUE(acceptor_->WaitFor(
        [&](const AcceptorReport& r) { return r.received.size() == half; }, kPatience));
    line_->SetPortOpen(true);
    ASSERT_TRUE(
        acceptor_->WaitFor([](const AcceptorReport& r) { return r.opens == 1; }, kPatience));
    ASSERT_EQ(::write(far_, stream.data() + half, stream.size() - half),
              static_cast<ssize_t>(stream.size() - half));
    ASSERT_TRUE(acceptor_->WaitFor(
        [](const AcceptorReport& r) { return r.frames.size() == kCoinDataFrameCount; }, kPatience));
    const AcceptorReport report = acceptor_->Report();
    EXPECT_EQ(report.received, stream);
    EXPECT_TRUE(report.MatchesImage());
}

TEST_F(SocketAcceptor, VanishesWhenTheFarEndGoesAndClosesItsEndWhenItVanishes) {
    CloseFar();
    EXPECT_TRUE(acceptor_->WaitFor([](const AcceptorReport& r) { return r.vanished; }, kPatience));

    SetUp();  // a second acceptor, pulled out while its port is open
    line_->SetPortOpen(true);
    ASSERT_EQ(Receive(5, kPatience), kReply);
    acceptor_->Vanish();
    pollfd p{far_, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    std::uint8_t byte = 0;
    EXPECT_EQ(::read(far_, &byte, 1), 0) << "the far end sees the end of the stream";
}

}  // namespace
}  // namespace lirandol
