// SPDX-License-Identifier: GPL-3.0-or-later
// A line full of noise during the search: a port that floods as fast as the system carries bytes
// (a pseudo-terminal with nothing to slow it), and the virtual acceptor's noise at the line's own
// speed. The search still gives each such port its second, recognises nothing there, finds the
// acceptor on the port after it, and the process's memory stays where it was.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <random>

#include "sim/PseudoTerminal.h"
#include "tests/faults/RealTimeOperations.h"
#include "tests/support/Emulator.h"

namespace lirandol::test {
namespace {

// Writes random bytes without a pause into the far end of a pseudo-terminal for as long as it
// lives, waiting only while the line's buffers are full. The bytes never contain 0x98, so they
// can never form a reply.
class FloodingLine {
  public:
    FloodingLine() {
        pty_.CloseSlave();
        thread_ = std::thread([this] { Flood(); });
    }
    ~FloodingLine() {
        stop_.store(true);
        thread_.join();
    }
    std::string PortName() const { return pty_.PortName(); }
    const std::string& DevicePath() const { return pty_.SlavePath(); }
    std::size_t BytesSent() const { return sent_.load(); }

  private:
    void Flood() {
        std::minstd_rand random;
        std::array<std::uint8_t, 4096> bytes{};
        while (!stop_.load()) {
            for (std::uint8_t& byte : bytes) {
                const auto value = static_cast<std::uint8_t>(random() % 255U);
                byte = value >= 0x98 ? static_cast<std::uint8_t>(value + 1U) : value;
            }
            const ssize_t written = ::write(pty_.Master(), bytes.data(), bytes.size());
            if (written > 0) {
                sent_.fetch_add(static_cast<std::size_t>(written));
                continue;
            }
            // Full, or nobody has the port open: wait for room, and look at the stop now and
            // then.
            pollfd master{pty_.Master(), POLLOUT, 0};
            ::poll(&master, 1, 10);
            if ((master.revents & POLLHUP) != 0) {
                std::this_thread::sleep_for(1ms);
            }
        }
    }

    PseudoTerminal pty_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0};
    std::thread thread_;
};

using NoisyLine = RealTimeOperations;

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer keeps some bookkeeping for every thread that ever ran (an event thread per
// probed port): its own growth, not the program's.
constexpr std::size_t kResidentMarginKiB = 8192;
#else
constexpr std::size_t kResidentMarginKiB = 1024;
#endif

TEST_F(NoisyLine, TheSearchGivesAFloodingPortItsSecondAndFindsTheAcceptorAfterIt) {
    if (!test::Emulator().empty()) {
        GTEST_SKIP() << "its bounds are of the machine's real time, and under " << test::Emulator()
                     << " the search and the flood are emulated, many times "
                     << "slower: a search exceeds them without any fault";
    }
    FloodingLine flood;
    VirtualAcceptor noisy;  // noise at 9600 baud, and no reply
    noisy.StaySilent();
    noisy.SendNoise();
    VirtualAcceptor acceptor;
    MakePort();
    const std::vector<std::string> ports{flood.PortName(), noisy.PortName(), acceptor.PortName()};
    // The first search settles what a search allocates once; the later ones must add nothing.
    Search(ports);
    const std::size_t residentAfterFirst = CurrentResources().residentKiB;

    for (int search = 0; search < 3; ++search) {
        const std::size_t floodedBefore = flood.BytesSent();
        view.labels.clear();
        const SteadyClock::time_point started = SteadyClock::now();
        const auto took = Search(ports) - started;
        std::printf(
            "search %d: %lld ms for the three ports; %zu bytes flooded meanwhile; %zu KiB "
            "resident\n",
            search + 2, Milliseconds(took), flood.BytesSent() - floodedBefore,
            CurrentResources().residentKiB);
        // Each port got its full second, and no noisy one held the search up for long.
        EXPECT_GE(took, 3000ms);
        EXPECT_LT(took, 4500ms);
        EXPECT_EQ(view.labels, (std::vector<std::string>{ports[0], ports[1], ports[2], ports[2],
                                                         ports[2] + "...Ok"}));
        EXPECT_EQ(state.FoundPortName, acceptor.PortName());
        EXPECT_FALSE(port->Connected());
        EXPECT_EQ(DescriptorsOpenOn(flood.DevicePath()), 0U);
    }
    EXPECT_GT(flood.BytesSent(), 4096U);
    EXPECT_GT(noisy.Report().opens, 0);

    // Memory stays bounded: the flood lands in the system's buffers, and the handler reads 256
    // bytes at most into a buffer of its own.
    const std::size_t residentAtEnd = CurrentResources().residentKiB;
    std::printf("resident after the first search %zu KiB, after four %zu KiB\n", residentAfterFirst,
                residentAtEnd);
    EXPECT_LT(residentAtEnd, residentAfterFirst + kResidentMarginKiB);
}

TEST_F(NoisyLine, ARunOnANoisyAcceptorStillWritesTheWholeImage) {
    VirtualAcceptor acceptor;
    acceptor.SendNoise();
    MakePort();
    const Ending ending = Run(acceptor.PortName());
    EXPECT_FALSE(ending.error) << *ending.error;
    ASSERT_TRUE(acceptor.WaitFor([](const AcceptorReport& r) { return !r.portOpen; }, 2s));
    const AcceptorReport report = acceptor.Report();
    EXPECT_EQ(report.frames.size(), 187U);
    EXPECT_EQ(report.skippedBytes, 0U);
    EXPECT_TRUE(report.MatchesImage());
}

}  // namespace
}  // namespace lirandol::test
