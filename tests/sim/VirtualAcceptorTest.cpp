// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "protocol/CoinDataFrames.h"
#include "protocol/DeviceFrame.h"
#include "sim/VirtualAcceptor.h"
#include "tests/sim/ReceiveBytes.h"

namespace lirandol {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = 3s;  // bounds every wait that should end much sooner

// The acceptor's port as a program opens it, without the serial port object.
class HostPort {
  public:
    // The port is opened non-blocking, so Send returns -1 with EAGAIN instead of waiting when
    // nothing drains the line. O_NOCTTY keeps the pseudo-terminal from becoming the controlling
    // terminal. A failed open only records a test failure and leaves fd_ negative.
    explicit HostPort(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0) << path;
    }
    ~HostPort() { Close(); }
    HostPort(const HostPort&) = delete;
    HostPort& operator=(const HostPort&) = delete;

    // Setting fd_ to -1 means the destructor, running after an explicit Close, never closes the
    // descriptor a second time.
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    int Fd() const { return fd_; }

    // Everything that arrives until `count` bytes are in or `timeout` has passed.
    Bytes Receive(std::size_t count, std::chrono::milliseconds timeout) const {
        return test::ReceiveBytes(fd_, count, timeout);
    }

    // This is a single write call on a non-blocking descriptor, so it can return -1 with errno
    // set; several tests check for that.
    ssize_t Send(const Bytes& bytes) const { return ::write(fd_, bytes.data(), bytes.size()); }

  private:
    int fd_;
};

const Bytes kReply(kReplyFrame.bytes.begin(), kReplyFrame.bytes.end());

TEST(VirtualAcceptor, RepliesAfterEachOpenAndNoticesTheCloses) {
    VirtualAcceptor acceptor;
    // DevicePath is PortName under /dev, and PortName is a pseudo-terminal name starting with
    // pts/.
    EXPECT_EQ("/dev/" + acceptor.PortName(), acceptor.DevicePath());
    EXPECT_TRUE(acceptor.PortName().starts_with("pts/"));

    for (int round = 1; round <= 2; ++round) {
        const auto opened = Clock::now();
        HostPort host(acceptor.DevicePath());
        EXPECT_EQ(host.Receive(5, kPatience), kReply) << "round " << round;
        // The reply must come no sooner than the default delay after the open, allowing 5 ms of
        // slack for the clock reads around it.
        EXPECT_GE(Clock::now() - opened, VirtualAcceptor::kDefaultReplyDelay - 5ms);
        {
            // A second descriptor while the port is open is no new open: the device sees none.
            HostPort second(acceptor.DevicePath());
        }
        // Opens can equal the round number only if the second descriptor above was not counted as
        // an open.
        EXPECT_TRUE(
            acceptor.WaitFor([&](const AcceptorReport& r) { return r.opens == round; }, kPatience));
        // Closing the only descriptor is what the acceptor must notice as a close, along with the
        // port no longer being open.
        host.Close();
        EXPECT_TRUE(acceptor.WaitFor(
            [&](const AcceptorReport& r) { return r.closes == round && !r.portOpen; }, kPatience));
    }
    const AcceptorReport report = acceptor.Report();
    EXPECT_EQ(report.opens, 2);
    EXPECT_EQ(report.repliesSent, 2);
}

TEST(VirtualAcceptor, SendsNothingWhenSilentAndOtherBytesWhenTold) {
    // A 10 ms delay keeps these waits short. The silent acceptor must send nothing within 300 ms,
    // and the spoilt one sends bytes that FindDeviceReply rejects, in place of its reply.
    VirtualAcceptor silent(10ms);
    silent.StaySilent();
    HostPort quiet(silent.DevicePath());
    EXPECT_TRUE(quiet.Receive(1, 300ms).empty());

    VirtualAcceptor spoilt(10ms);
    const Bytes spoiltReply{0x98, 0x40, 0x30, 0x20, 0x30};
    spoilt.SendInsteadOfReply(spoiltReply);
    HostPort host(spoilt.DevicePath());
    EXPECT_EQ(host.Receive(5, kPatience), spoiltReply);
}

TEST(VirtualAcceptor, SplitsItsReplyWhenTold) {
    VirtualAcceptor acceptor(10ms);
    // Two bytes go out first and the other three 200 ms later. The first Receive waits only 150
    // ms, so it must end holding just those two.
    acceptor.SplitReply(2, 200ms);
    HostPort host(acceptor.DevicePath());
    EXPECT_EQ(host.Receive(5, 150ms), Bytes(kReply.begin(), kReply.begin() + 2));
    EXPECT_EQ(host.Receive(3, kPatience), Bytes(kReply.begin() + 2, kReply.end()));
}

TEST(VirtualAcceptor, NoiseKeepsComingAndNeverHoldsAReplyCode) {
    VirtualAcceptor acceptor(10ms);
    acceptor.StaySilent();
    acceptor.SendNoise();
    HostPort host(acceptor.DevicePath());
    // The 200 bytes must all arrive within the patience, and none may be 0x98, the code a reply
    // starts with, so noise can never start a reply.
    const Bytes noise = host.Receive(200, kPatience);
    EXPECT_EQ(noise.size(), 200U);
    EXPECT_EQ(std::count(noise.begin(), noise.end(), 0x98), 0);
}

TEST(VirtualAcceptor, TakesTheWholeImageIntoItsMemory) {
    VirtualAcceptor acceptor;
    acceptor.StaySilent();
    HostPort host(acceptor.DevicePath());
    ASSERT_TRUE(acceptor.WaitFor([](const AcceptorReport& r) { return r.portOpen; }, kPatience));
    // Before any frame is sent, memory must not match the image.
    EXPECT_FALSE(acceptor.Report().MatchesImage());

    Bytes stream{0x00, 0x13};  // line noise before the first frame
    for (const std::string_view text : CoinDataFrames) {
        const DeviceFrame frame = DecodeFrameText(text);
        stream.insert(stream.end(), frame.bytes.begin(), frame.bytes.end());
    }
    ASSERT_EQ(host.Send(stream), static_cast<ssize_t>(stream.size()));
    ASSERT_TRUE(acceptor.WaitFor(
        [](const AcceptorReport& r) { return r.frames.size() == kCoinDataFrameCount; }, kPatience));

    const AcceptorReport report = acceptor.Report();
    EXPECT_EQ(report.received, stream);
    // The two noise bytes in front are the only skipped bytes, and the three block ends plus the
    // memory writes account for every frame.
    EXPECT_EQ(report.skippedBytes, 2U);
    EXPECT_EQ(report.blockEnds, 3U);
    EXPECT_EQ(report.memoryWrites, kCoinDataFrameCount - 3);
    EXPECT_TRUE(report.MatchesImage());
    EXPECT_EQ(report.memory[0x00], 0xD2);
    // The first block ends at 0x54 and the second starts at 0x56, so 0x55 keeps its initial zero.
    EXPECT_EQ(report.memory[0x55], 0x00);  // the image never writes there
}

TEST(VirtualAcceptor, AnswersEveryFrameWhenTold) {
    VirtualAcceptor acceptor;
    acceptor.StaySilent();
    // Each frame taken is answered with the given bytes, so the two frames in one write bring back
    // two 0x06 bytes.
    acceptor.AnswerFrames({0x06});
    HostPort host(acceptor.DevicePath());
    ASSERT_EQ(host.Send({0x82, 0x00, 0x55, 0xD2, 0xA9, 0x89, 0x01, 0x02, 0x03, 0x8F}), 10);
    EXPECT_EQ(host.Receive(2, kPatience), (Bytes{0x06, 0x06}));
}

TEST(VirtualAcceptor, StopsDrainingSoThatWritesCannotGoOut) {
    VirtualAcceptor acceptor;
    acceptor.StaySilent();
    acceptor.StopDraining();
    HostPort host(acceptor.DevicePath());
    // With draining stopped, the very first write already fails with EAGAIN, and POLLOUT stays
    // unset for the whole 200 ms.
    EXPECT_LT(host.Send({0x89, 0x01, 0x02, 0x03, 0x8F}), 0);
    EXPECT_EQ(errno, EAGAIN);
    pollfd p{host.Fd(), POLLOUT, 0};
    EXPECT_EQ(::poll(&p, 1, 200), 0);

    acceptor.StopDraining(false);
    // Once draining resumes, a write goes through and the acceptor counts the frame as a block
    // end.
    EXPECT_EQ(host.Send({0x89, 0x01, 0x02, 0x03, 0x8F}), 5);
    EXPECT_TRUE(
        acceptor.WaitFor([](const AcceptorReport& r) { return r.blockEnds == 1; }, kPatience));
}

TEST(VirtualAcceptor, VanishesAfterTheFramesItWasGiven) {
    VirtualAcceptor acceptor;
    acceptor.StaySilent();
    acceptor.VanishAfterFrames(2);
    HostPort host(acceptor.DevicePath());
    const Bytes frame{0x89, 0x01, 0x02, 0x03, 0x8F};
    ASSERT_EQ(host.Send(frame), 5);
    ASSERT_EQ(host.Send(frame), 5);
    ASSERT_TRUE(acceptor.WaitFor([](const AcceptorReport& r) { return r.vanished; }, kPatience));
    EXPECT_EQ(acceptor.Report().frames.size(), 2U);

    // After the acceptor vanishes, the host's side sees POLLHUP and its writes fail with EIO, as
    // on a pseudo-terminal whose other side is gone.
    pollfd p{host.Fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    EXPECT_NE(p.revents & POLLHUP, 0);
    EXPECT_LT(host.Send(frame), 0);
    EXPECT_EQ(errno, EIO);
}

// Pulled out right after the port wrote: what had reached it is in, however late its thread
// would have looked at the line.
TEST(VirtualAcceptor, TakesInWhatHadReachedItBeforeItVanishes) {
    const Bytes frame{0x89, 0x01, 0x02, 0x03, 0x8F};
    // Every count from 1 to 40 frames gets its own acceptor, so Vanish meets the reading thread at
    // many different points; the frames taken must always equal the frames sent.
    for (std::size_t frames = 1; frames <= 40; ++frames) {
        SCOPED_TRACE(frames);
        VirtualAcceptor acceptor;
        acceptor.StaySilent();
        HostPort host(acceptor.DevicePath());
        ASSERT_TRUE(
            acceptor.WaitFor([](const AcceptorReport& r) { return r.portOpen; }, kPatience));
        for (std::size_t i = 0; i < frames; ++i) {
            ASSERT_EQ(host.Send(frame), 5);
        }
        acceptor.Vanish();
        EXPECT_EQ(acceptor.Report().frames.size(), frames);
    }
}

TEST(VirtualAcceptor, StopsPromptlyWhateverItIsDoing) {
    const auto started = Clock::now();
    {
        // A one-hour reply delay with endless noise must not hold up the destructor, and neither
        // may Vanish; both blocks together must end within 2 s.
        VirtualAcceptor acceptor(1h);  // a reply far in the future
        acceptor.SendNoise();
        HostPort host(acceptor.DevicePath());
        ASSERT_TRUE(
            acceptor.WaitFor([](const AcceptorReport& r) { return r.portOpen; }, kPatience));
    }
    {
        VirtualAcceptor gone;
        gone.Vanish();
        EXPECT_TRUE(gone.Report().vanished);
    }
    EXPECT_LT(Clock::now() - started, 2s);
}

}  // namespace
}  // namespace lirandol
