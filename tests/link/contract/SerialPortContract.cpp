// SPDX-License-Identifier: GPL-3.0-or-later
// The port object on the platform's own backend, against the ports the platform's fixture gives.
#include "tests/link/contract/SerialPortContract.h"

#include <gmock/gmock.h>

#include <chrono>
#include <future>
#include <thread>

#include "link/EComPort.h"
#include "link/HandOverQueue.h"
#include "link/PortCommand.h"
#include "link/TBComPort.h"
#include "protocol/DeviceReply.h"
#include "tests/support/HandOverWait.h"

namespace lirandol::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;

// A memory-write frame of the image: the acceptor takes it as one valid frame.
constexpr std::array<std::uint8_t, 5> kFrame{0x82, 0x00, 0x55, 0xD2, 0xA9};

template <typename F>
ComError RaisedKind(F&& action) {
    try {
        action();
    } catch (const EComPort& e) {
        return e.FailedStep();
    }
    ADD_FAILURE() << "no EComPort raised";
    return ComError::SetupComm;
}

// The port object as the program uses it, owned by the test thread; notifications collected.
struct PortUnderTest {
    HandOverQueue& queue = HandOverQueue::ForCurrentThread();
    TBComPort port{CreatePlatformBackend(), queue};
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

    // Runs hand-overs until `count` bytes have come in, for at most two seconds.
    bool ReceiveAtLeast(std::size_t count) {
        return WaitUntil([&] {
            queue.RunPending();
            return received.size() >= count;
        });
    }
};

TEST_P(SerialPortContract, AMissingPortIsNamedSoAndLeavesThePortClosed) {
    PortUnderTest p;
    for (const std::string& name : ports->MissingPorts()) {
        EXPECT_EQ(RaisedKind([&] { PortCommand(p.port, name, "INIT"); }), ComError::NotFound)
            << name;
        EXPECT_FALSE(p.port.Connected());
    }
}

TEST_P(SerialPortContract, TheReplyAfterOpenReachesOnRxCharOnTheOwnerThread) {
    PortUnderTest p;
    const std::thread::id owner = std::this_thread::get_id();
    std::thread::id notifiedOn;
    const TRxCharEvent collect = p.port.OnRxChar;
    p.port.OnRxChar = [&](TBComPort& sender, int count) {
        notifiedOn = std::this_thread::get_id();
        collect(sender, count);
    };
    PortCommand(p.port, ports->AcceptorPort(), "INIT");
    ASSERT_TRUE(p.port.Connected());
    ASSERT_TRUE(p.ReceiveAtLeast(kContractReply.size()));
    EXPECT_THAT(p.received, ElementsAreArray(kContractReply));
    ReceiveBuffer buffer{};
    std::copy(p.received.begin(), p.received.end(), buffer.begin());
    EXPECT_TRUE(FindDeviceReply(buffer, p.received.size()));
    EXPECT_GT(p.notified.front(), 0);
    EXPECT_EQ(notifiedOn, owner);
    PortCommand(p.port, ports->AcceptorPort(), "DONE");
    EXPECT_FALSE(p.port.Connected());
}

TEST_P(SerialPortContract, AReplyWaitingSinceBeforeTheCloseRunsOnRxCharInsideIt) {
    PortUnderTest p;
    // What the handler sees of the port object when the close runs it.
    struct Seen {
        bool connected = false;
        std::string portName;
        std::thread::id thread;
    } seen;
    const TRxCharEvent collect = p.port.OnRxChar;
    p.port.OnRxChar = [&](TBComPort& sender, int count) {
        seen = {sender.Connected(), sender.Port(), std::this_thread::get_id()};
        collect(sender, count);
    };
    PortCommand(p.port, ports->AcceptorPort(), "INIT");
    // No messages processed meanwhile: the reply waits in the hand-over until the close.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(p.received.empty());
    EXPECT_TRUE(p.queue.HasPending());
    PortCommand(p.port, ports->AcceptorPort(), "DONE");
    EXPECT_THAT(p.received, ElementsAreArray(kContractReply));
    ASSERT_EQ(p.notified.size(), 1U);
    EXPECT_EQ(p.notified[0], 5);
    EXPECT_TRUE(seen.connected);
    EXPECT_EQ(seen.portName, ports->AcceptorPort());
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    EXPECT_FALSE(p.port.Connected());
}

TEST_P(SerialPortContract, AFrameGoesOutWholeAndItsAnswerComesBack) {
    PortUnderTest p;
    PortCommand(p.port, ports->AcceptorPort(), "INIT");
    ASSERT_TRUE(p.ReceiveAtLeast(kContractReply.size()));
    p.received.clear();
    EXPECT_EQ(p.port.Write(kFrame.data(), static_cast<int>(kFrame.size())), 5);
    ASSERT_TRUE(p.ReceiveAtLeast(kContractAnswer.size()));
    EXPECT_THAT(p.received, ElementsAreArray(kContractAnswer));
    PortCommand(p.port, ports->AcceptorPort(), "DONE");
}

TEST_P(SerialPortContract, AWriteReturnsOnlyOnceItsBytesHaveHadTheirLineTime) {
    // A driver may end a write as soon as the system holds the bytes; the line at 9600 baud
    // takes 1.04 ms per byte all the same, and the pauses that follow a write count from there.
    PortUnderTest p;
    PortCommand(p.port, ports->SilentPort(), "INIT");
    const LineSettings line{};
    for (const std::size_t count : {std::size_t{5}, std::size_t{1}, std::size_t{64}}) {
        SCOPED_TRACE(count);
        const std::vector<std::uint8_t> bytes(count, 0x55);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(p.port.Write(bytes.data(), static_cast<int>(count)), static_cast<int>(count));
        EXPECT_GE(std::chrono::steady_clock::now() - start, LineTime(line, count));
    }
    PortCommand(p.port, ports->SilentPort(), "DONE");
}

TEST_P(SerialPortContract, AReadReturnsAtOnceWithWhatHasArrived) {
    PortUnderTest p;
    p.port.OnRxChar = nullptr;
    PortCommand(p.port, ports->AcceptorPort(), "INIT");
    ASSERT_TRUE(WaitUntil([&] { return p.port.InputCount() >= 5; }));
    std::array<std::uint8_t, 16> bytes{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(p.port.Read(bytes.data(), 16), 5);  // asked for more than there is
    EXPECT_EQ(p.port.Read(bytes.data(), 16), 0);  // and nothing is left
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(p.port.InputCount(), 0);
    PortCommand(p.port, ports->AcceptorPort(), "DONE");
}

TEST_P(SerialPortContract, ASilentPortOpensAndClosesWithNothingToRead) {
    PortUnderTest p;
    PortCommand(p.port, ports->SilentPort(), "INIT");
    ASSERT_TRUE(p.port.Connected());
    std::this_thread::sleep_for(200ms);
    p.queue.RunPending();
    std::array<std::uint8_t, 5> bytes{};
    EXPECT_EQ(p.port.Read(bytes.data(), 5), 0);
    EXPECT_TRUE(p.notified.empty());
    PortCommand(p.port, ports->SilentPort(), "DONE");
    EXPECT_FALSE(p.port.Connected());
}

TEST_P(SerialPortContract, EachOpenOfTheSamePortWorksAfterTheLastClose) {
    for (int round = 0; round < 3; ++round) {
        PortUnderTest p;
        PortCommand(p.port, ports->AcceptorPort(), "INIT");
        ASSERT_TRUE(p.ReceiveAtLeast(kContractReply.size())) << "round " << round;
        PortCommand(p.port, ports->AcceptorPort(), "DONE");
        ports->LetTheAcceptorSeeTheClose();
    }
}

TEST_P(SerialPortContract, AStopEndsAWaitAtOnceAndEveryLaterOne) {
    const std::unique_ptr<SerialBackend> backend = CreatePlatformBackend();
    backend->OpenDevice(ports->SilentPort());
    backend->SetBufferSizes(2048, 2048);
    backend->ApplyLineSettings(LineSettings{});
    backend->ApplyTimeouts(ToSystemTimeouts(TComTimeouts{}));
    backend->WatchEvents(kAllLineEvents);
    auto waiting =
        std::async(std::launch::async, [&] { return backend->WaitEvents(kAllLineEvents); });
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);  // nothing happens there
    backend->CancelWait();
    ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 0U);
    EXPECT_EQ(backend->WaitEvents(kAllLineEvents), 0U);
    backend->SetDtr(false);
    backend->SetRts(false);
    backend->AbortPendingIo();
    backend->CloseDevice();
}

TEST_P(SerialPortContract, AVanishedDeviceFailsTheNextWriteAndTheCloseStillEnds) {
    PortUnderTest p;
    PortCommand(p.port, ports->VanishingPort(), "INIT");
    ASSERT_TRUE(p.ReceiveAtLeast(kContractReply.size()));
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(p.port.Write(kFrame.data(), 5), 5);
        std::this_thread::sleep_for(30ms);
    }
    // The acceptor vanishes once it has the third frame: while that write still waits for the
    // frame's line time, or before the next one. Either is a failed write or read, never a hang.
    const ComError kind = RaisedKind([&] {
        for (int tries = 0; tries < 6; ++tries) {
            p.port.Write(kFrame.data(), 5);
            std::array<std::uint8_t, 5> bytes{};
            p.port.Read(bytes.data(), 5);
            std::this_thread::sleep_for(50ms);
        }
    });
    EXPECT_TRUE(kind == ComError::Write || kind == ComError::Read);
    PortCommand(p.port, ports->VanishingPort(), "DONE");
    EXPECT_FALSE(p.port.Connected());
}

}  // namespace
}  // namespace lirandol::test
