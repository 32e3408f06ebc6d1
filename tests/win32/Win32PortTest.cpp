// The Win32 backend and the port list under wine, against virtual acceptors behind COM ports that
// wine maps to pseudo-terminals (scripts/run-windows-tests.sh sets them up):
//   COM5  a device that never sends anything
//   COM6  an acceptor: it sends its reply frame on every open and answers each frame it is sent
//         with 01 02 03 04 05
//   COM7  an acceptor that vanishes, as a pulled-out adapter, after three frames
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "link/ComPortList.h"
#include "link/EComPort.h"
#include "link/PortCommand.h"
#include "link/TBComPort.h"
#include "link/win32/Win32Backend.h"
#include "protocol/DeviceReply.h"
#include "tests/support/HandOverWait.h"

namespace lirandol {
namespace {

using namespace std::chrono_literals;
using test::WaitUntil;

constexpr std::array<std::uint8_t, 5> kReply{0x98, 0x01, 0x02, 0x03, 0x9E};
constexpr std::array<std::uint8_t, 5> kAnswer{0x01, 0x02, 0x03, 0x04, 0x05};
// A memory-write frame of the image: the acceptor takes it as one valid frame.
constexpr std::array<std::uint8_t, 5> kFrame{0x82, 0x00, 0x55, 0xD2, 0xA9};

template <typename F>
ComError RaisedKind(F&& action) {
    try {
        action();
    } catch (const EComPort& e) {
        return e.Kind();
    }
    ADD_FAILURE() << "no EComPort raised";
    return ComError::SetupComm;
}

// The port object as the program uses it, notifications collected on this thread.
struct PortUnderTest {
    TBComPort port;
    std::vector<int> notified;
    std::vector<std::uint8_t> received;

    PortUnderTest() {
        ApplyEu2PortSettings(port);
        port.OnRxChar = [this](TBComPort& sender, int count) {
            notified.push_back(count);
            std::array<std::uint8_t, 64> bytes{};
            const int got = sender.Read(bytes.data(), static_cast<int>(bytes.size()));
            received.insert(received.end(), bytes.begin(), bytes.begin() + got);
        };
    }

    // The acceptor notices a close by looking at its pseudo-terminal, which takes it a moment;
    // an open of the same port right after a close could pass unnoticed, and bring no reply.
    ~PortUnderTest() { std::this_thread::sleep_for(300ms); }

    // Runs hand-overs until `count` bytes have come in, for at most two seconds.
    bool ReceiveAtLeast(std::size_t count) {
        return WaitUntil([&] {
            HandOverQueue::ForCurrentThread().RunPending();
            return received.size() >= count;
        });
    }
};

TEST(RegistryPortList, ListsTheMappedPortsSorted) {
    std::vector<std::string> ports{"stale"};
    GetComPortList(ports);
    EXPECT_THAT(ports, testing::IsSupersetOf({"COM5", "COM6", "COM7"}));
    std::vector<std::string> sorted = ports;
    SortPortNames(sorted);
    EXPECT_EQ(ports, sorted);
}

TEST(Win32Open, AMissingPortIsNamedSoAndLeavesThePortClosed) {
    PortUnderTest p;
    for (const char* name : {"COM9", "COM5X", "NOSUCHPORT"}) {
        EXPECT_EQ(RaisedKind([&] { PortCommand(p.port, name, "INIT"); }), ComError::NotFound)
            << name;
        EXPECT_FALSE(p.port.Connected());
    }
}

TEST(Win32Open, TheReplyAfterOpenReachesOnRxCharOnThisThread) {
    PortUnderTest p;
    PortCommand(p.port, "COM6", "INIT");
    ASSERT_TRUE(p.port.Connected());
    ASSERT_TRUE(p.ReceiveAtLeast(kReply.size()));
    EXPECT_THAT(p.received, testing::ElementsAreArray(kReply));
    ReceiveBuffer buffer{};
    std::copy(p.received.begin(), p.received.end(), buffer.begin());
    EXPECT_TRUE(FindDeviceReply(buffer, p.received.size()));
    EXPECT_GT(p.notified.front(), 0);
    PortCommand(p.port, "COM6", "DONE");
    EXPECT_FALSE(p.port.Connected());
}

TEST(Win32Close, AReplyWaitingSinceBeforeTheCloseRunsOnRxCharInsideIt) {
    PortUnderTest p;
    PortCommand(p.port, "COM6", "INIT");
    // No messages processed meanwhile: the reply waits in the hand-over until the close.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(p.received.empty());
    PortCommand(p.port, "COM6", "DONE");
    EXPECT_THAT(p.received, testing::ElementsAreArray(kReply));
    EXPECT_FALSE(p.port.Connected());
}

TEST(Win32Io, AFrameGoesOutWholeAndItsAnswerComesBack) {
    PortUnderTest p;
    PortCommand(p.port, "COM6", "INIT");
    ASSERT_TRUE(p.ReceiveAtLeast(kReply.size()));
    p.received.clear();
    EXPECT_EQ(p.port.Write(kFrame.data(), static_cast<int>(kFrame.size())), 5);
    ASSERT_TRUE(p.ReceiveAtLeast(kAnswer.size()));
    EXPECT_THAT(p.received, testing::ElementsAreArray(kAnswer));
    PortCommand(p.port, "COM6", "DONE");
}

TEST(Win32Io, AWriteReturnsOnlyOnceItsBytesHaveHadTheirLineTime) {
    // Wine's driver ends a write as soon as the system holds the bytes; the line at 9600 baud
    // takes 1.04 ms per byte all the same, and the pauses that follow a write count from there.
    PortUnderTest p;
    PortCommand(p.port, "COM5", "INIT");
    const LineSettings line{};
    for (const std::size_t count : {std::size_t{5}, std::size_t{1}, std::size_t{64}}) {
        SCOPED_TRACE(count);
        const std::vector<std::uint8_t> bytes(count, 0x55);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(p.port.Write(bytes.data(), static_cast<int>(count)), static_cast<int>(count));
        EXPECT_GE(std::chrono::steady_clock::now() - start, LineTime(line, count));
    }
    PortCommand(p.port, "COM5", "DONE");
}

TEST(Win32Io, AReadReturnsAtOnceWithWhatHasArrived) {
    PortUnderTest p;
    p.port.OnRxChar = nullptr;
    PortCommand(p.port, "COM6", "INIT");
    ASSERT_TRUE(WaitUntil([&] { return p.port.InputCount() >= 5; }));
    std::array<std::uint8_t, 16> bytes{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(p.port.Read(bytes.data(), 16), 5);  // asked for more than there is
    EXPECT_EQ(p.port.Read(bytes.data(), 16), 0);  // and nothing is left
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(p.port.InputCount(), 0);
    PortCommand(p.port, "COM6", "DONE");
}

TEST(Win32Io, ASilentPortOpensAndClosesWithNothingToRead) {
    PortUnderTest p;
    PortCommand(p.port, "COM5", "INIT");
    ASSERT_TRUE(p.port.Connected());
    std::this_thread::sleep_for(200ms);
    HandOverQueue::ForCurrentThread().RunPending();
    std::array<std::uint8_t, 5> bytes{};
    EXPECT_EQ(p.port.Read(bytes.data(), 5), 0);
    EXPECT_TRUE(p.notified.empty());
    PortCommand(p.port, "COM5", "DONE");
    EXPECT_FALSE(p.port.Connected());
}

TEST(Win32Io, EachOpenOfTheSamePortWorksAfterTheLastClose) {
    for (int round = 0; round < 3; ++round) {
        PortUnderTest p;  // each one lets the acceptor see its close
        PortCommand(p.port, "COM6", "INIT");
        ASSERT_TRUE(p.ReceiveAtLeast(kReply.size())) << "round " << round;
        PortCommand(p.port, "COM6", "DONE");
    }
}

TEST(Win32Events, AStopEndsAWaitAtOnceAndEveryLaterOne) {
    Win32Backend backend;
    backend.OpenDevice("COM5");
    backend.SetBufferSizes(2048, 2048);
    backend.ApplyLineSettings(LineSettings{});
    backend.ApplyTimeouts(ToSystemTimeouts(TComTimeouts{}));
    auto waiting =
        std::async(std::launch::async, [&] { return backend.WaitEvents(kAllLineEvents); });
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);  // nothing happens on COM5
    backend.CancelWait();
    ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 0U);
    EXPECT_EQ(backend.WaitEvents(kAllLineEvents), 0U);
    backend.SetDtr(false);
    backend.SetRts(false);
    backend.AbortPendingIo();
    backend.CloseDevice();
}

TEST(Win32Unplug, AVanishedDeviceFailsTheNextWriteAndTheCloseStillEnds) {
    PortUnderTest p;
    PortCommand(p.port, "COM7", "INIT");
    ASSERT_TRUE(p.ReceiveAtLeast(kReply.size()));
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(p.port.Write(kFrame.data(), 5), 5);
        std::this_thread::sleep_for(30ms);
    }
    // The acceptor vanishes once it has the third frame: while that write still waits for the
    // frame's line time, or before the next one. Either is a failed write, never a hang.
    const ComError kind = RaisedKind([&] {
        for (int tries = 0; tries < 6; ++tries) {
            p.port.Write(kFrame.data(), 5);
            std::array<std::uint8_t, 5> bytes{};
            p.port.Read(bytes.data(), 5);
            std::this_thread::sleep_for(50ms);
        }
    });
    EXPECT_TRUE(kind == ComError::Write || kind == ComError::Read);
    PortCommand(p.port, "COM7", "DONE");
    EXPECT_FALSE(p.port.Connected());
}

}  // namespace
}  // namespace lirandol
