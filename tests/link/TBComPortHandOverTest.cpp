// SPDX-License-Identifier: GPL-3.0-or-later
// When receive notifications run relative to the owner's own steps, above all inside a close.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "tests/link/PortFixture.h"

namespace lirandol::test {
namespace {

using ::testing::ElementsAre;

// What the receive handler saw each time it ran.
struct Notification {
    // The count the port passed to the handler, before any read; `bytes` holds what the handler's
    // own Read returned for it.
    int count;
    // Whether the port still counted as open while the handler ran: true even when the dispatch
    // runs inside a close.
    bool connected;
    std::string portName;
    std::vector<std::uint8_t> bytes;
};

// Its handler reads exactly the notified count and records everything it saw, so a test can tell
// when, and in what state, each dispatch ran.
class HandOverTest : public PortFixture {
  protected:
    HandOverTest() {
        port->OnRxChar = [this](TBComPort& sender, int count) {
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
            // Shrinks the buffer to the count Read returned, so `bytes` never carries unread zero
            // padding.
            bytes.resize(static_cast<std::size_t>(sender.Read(bytes.data(), count)));
            seen.push_back({count, sender.Connected(), sender.Port(), bytes});
        };
    }

    std::vector<Notification> seen;
};

TEST_F(HandOverTest, BytesArrivedDuringTheWaitReachTheHandlerInsideTheCloseBeforeBuffersGo) {
    PortCommand(*port, "COM3", "INIT");
    // The owner sleeps: nothing runs the hand-over until the close.
    ReceiveAndWaitForHandOver(kReply);
    // The event thread has posted its dispatch, but nothing runs it until the owner pumps the
    // queue or closes the port.
    EXPECT_TRUE(seen.empty());

    PortCommand(*port, "COM3", "DONE");

    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].count, 5);
    EXPECT_TRUE(seen[0].connected);
    EXPECT_EQ(seen[0].portName, "COM3");
    EXPECT_EQ(seen[0].bytes, kReply);
    // The waiting dispatch runs after DTR and RTS drop and pending I/O is aborted, and before the
    // buffers are cleared: its Read of 5 returns all 5 bytes.
    EXPECT_THAT(LogFrom("SetDtr 0"), ElementsAre("SetDtr 0", "SetRts 0", "AbortPendingIo",
                                                 "Read 5 -> 5", "ClearBuffers 1 1", "CloseDevice"));
    EXPECT_FALSE(port->Connected());
    EXPECT_FALSE(line->DeviceHeld());
}

// RunPending on the owner's thread runs the posted dispatch at once; no close is needed.
TEST_F(HandOverTest, ProcessingMessagesDeliversBytesAtOnce) {
    PortCommand(*port, "COM3", "INIT");
    ReceiveAndWaitForHandOver(kReply);
    queue.RunPending();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].bytes, kReply);

    // The next bytes come with the next event, once the first dispatch has returned.
    ReceiveAndWaitForHandOver({0x01, 0x02});
    // The second dispatch is posted only after the first returned, so it carries just the 2 new
    // bytes.
    queue.RunPending();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[1].count, 2);
}

// Bytes that arrive once the close has begun get no dispatch; ClearBuffers then discards them,
// leaving nothing waiting.
TEST_F(HandOverTest, NothingIsDispatchedOnceACloseHasBegun) {
    PortCommand(*port, "COM3", "INIT");
    // Bytes that arrive as the close drops DTR, and more while the close runs the handler.
    line->After(BackendOp::SetDtr, [this] { line->Receive(kReply); });
    PortCommand(*port, "COM3", "DONE");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(line->InputWaiting(), 0U);
}

// The bytes the handler receives inside the close are not dispatched again, so the close makes
// exactly one call.
TEST_F(HandOverTest, EventsDuringTheDispatchInsideACloseAreNotDispatched) {
    port->OnRxChar = [this](TBComPort& sender, int count) {
        std::array<std::uint8_t, 16> bytes{};
        sender.Read(bytes.data(), count);
        seen.push_back({count, sender.Connected(), sender.Port(), {}});
        line->Receive(kReply);  // more bytes while the handler runs inside the close
    };
    PortCommand(*port, "COM3", "INIT");
    ReceiveAndWaitForHandOver(kReply);
    PortCommand(*port, "COM3", "DONE");
    EXPECT_EQ(seen.size(), 1U);
}

// Only the CTS dispatch is waiting when the bytes come, so the close runs that one and no receive
// handler; the log has no Read.
TEST_F(HandOverTest, AModemEventWaitingWhenBytesArriveIsAllTheCloseDispatches) {
    PortCommand(*port, "COM3", "INIT");
    line->RaiseEvents(kEventCts);
    ASSERT_TRUE(WaitForHandOver(queue));
    line->Receive(kReply);  // the event thread is still blocked on the CTS hand-over

    PortCommand(*port, "COM3", "DONE");

    EXPECT_TRUE(seen.empty());
    EXPECT_THAT(LogFrom("SetDtr 0"), ElementsAre("SetDtr 0", "SetRts 0", "AbortPendingIo",
                                                 "ClearBuffers 1 1", "CloseDevice"));
}

// A write does not pump the queue: the dispatch stays pending until RunPending or a close.
TEST_F(HandOverTest, NothingRunsWhileTheOwnerDoesNotProcessMessages) {
    PortCommand(*port, "COM3", "INIT");
    ReceiveAndWaitForHandOver(kReply);
    port->Write(kReply.data(), 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(queue.HasPending());
}

// A handler that fails (a read error, say) or a count that cannot be measured.
enum class Fault { HandlerThrows, InputCountFails };

// Gives each fault a name for the test names and for gtest's printing of the parameter.
std::string_view NameOf(Fault fault) {
    return fault == Fault::HandlerThrows ? "HandlerThrows" : "InputCountFails";
}

// gtest calls this to print a Fault parameter, instead of printing its raw value.
void PrintTo(Fault fault, std::ostream* out) {
    *out << NameOf(fault);
}

class FailingNotificationTest : public HandOverTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(FailingNotificationTest, EndsNotificationsUntilTheNextOpenAndIsNotPassedOn) {
    int calls = 0;
    port->OnRxChar = [&](TBComPort& sender, int count) {
        ++calls;
        std::array<std::uint8_t, 16> bytes{};
        sender.Read(bytes.data(), count);
        // Throws on the first call only, so any later call would show that notifications had not
        // ended.
        if (GetParam() == Fault::HandlerThrows && calls == 1) {
            throw EComPort(ComError::Read);
        }
    };
    // With every input count failing, no dispatch can learn a count, so the handler is never
    // called.
    if (GetParam() == Fault::InputCountFails) {
        line->FailOn(BackendOp::InputCount, ComError::Read);
    }

    PortCommand(*port, "COM3", "INIT");
    ReceiveAndWaitForHandOver(kReply);
    // Neither failure leaks out of the queue: RunPending returns normally.
    EXPECT_NO_THROW(queue.RunPending());
    ReceiveAndWaitForHandOver(kReply);
    EXPECT_NO_THROW(queue.RunPending());
    // The second arrival reaches no handler: after a failure nothing more is dispatched on this
    // open.
    EXPECT_EQ(calls, GetParam() == Fault::HandlerThrows ? 1 : 0);

    // The close after the failure raises nothing and still releases the device.
    EXPECT_NO_THROW(PortCommand(*port, "COM3", "DONE"));
    EXPECT_FALSE(port->Connected());
    EXPECT_FALSE(line->DeviceHeld());

    // A new open resets the state: the next arrival calls the handler once more.
    const int before = calls;
    PortCommand(*port, "COM3", "INIT");
    ReceiveAndWaitForHandOver(kReply);
    queue.RunPending();
    EXPECT_EQ(calls, before + 1);
    PortCommand(*port, "COM3", "DONE");
}

// The third argument names each instance after its fault, so a failure shows which one broke.
INSTANTIATE_TEST_SUITE_P(Faults, FailingNotificationTest,
                         ::testing::Values(Fault::HandlerThrows, Fault::InputCountFails),
                         [](const auto& test) { return std::string(NameOf(test.param)); });

TEST_F(HandOverTest, TheHandlerMayCloseThePortItWasCalledFor) {
    port->OnRxChar = [this](TBComPort& sender, int count) {
        seen.push_back({count, sender.Connected(), sender.Port(), {}});
        // Closes by the port's own name from inside its dispatch; the port is closed once the
        // dispatch returns.
        PortCommand(sender, sender.Port(), "DONE");
    };
    PortCommand(*port, "COM3", "INIT");
    ReceiveAndWaitForHandOver(kReply);
    queue.RunPending();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_FALSE(port->Connected());
    EXPECT_FALSE(line->DeviceHeld());

    // Opened again, it notifies again.
    PortCommand(*port, "COM4", "INIT");
    // A fresh open under another name posts and delivers again, and the handler sees the new name.
    ReceiveAndWaitForHandOver(kReply);
    queue.RunPending();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[1].portName, "COM4");
}

// The handler asks for DONE while the close is already running it; that request changes nothing,
// and the port closes once, in the usual order.
TEST_F(HandOverTest, AHandlerRunInsideACloseMayAskForTheCloseAgain) {
    port->OnRxChar = [this](TBComPort& sender, int count) {
        seen.push_back({count, sender.Connected(), sender.Port(), {}});
        PortCommand(sender, sender.Port(), "DONE");
        EXPECT_TRUE(sender.Connected());  // the close under way finishes after the handler
    };
    PortCommand(*port, "COM3", "INIT");
    ReceiveAndWaitForHandOver(kReply);
    PortCommand(*port, "COM3", "DONE");
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_FALSE(port->Connected());
    EXPECT_THAT(LogFrom("SetDtr 0"), ElementsAre("SetDtr 0", "SetRts 0", "AbortPendingIo",
                                                 "ClearBuffers 1 1", "CloseDevice"));
}

// The destructor of an open port runs the waiting dispatch while the port still counts as open,
// and then closes the device.
TEST_F(HandOverTest, DestroyingAnOpenPortRunsTheWaitingDispatchAndReleasesTheDevice) {
    PortCommand(*port, "COM3", "INIT");
    ReceiveAndWaitForHandOver(kReply);
    port.reset();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_TRUE(seen[0].connected);
    EXPECT_FALSE(line->DeviceHeld());
    EXPECT_EQ(line->Log().back(), "CloseDevice");
}

TEST_F(HandOverTest, AnEventWaitThatFailsIsRaisedByTheCloseOnceThePortIsReleased) {
    // Not a silent port: the reply that was never seen must not pass for no reply.
    line->FailOn(BackendOp::WaitEvents, ComError::Read, 1, 31);
    // Set once the failed wait has returned, so the close below starts only after the event thread
    // has seen the failure.
    std::promise<void> waitFailed;
    line->After(BackendOp::WaitEvents, [&] { waitFailed.set_value(); });
    PortCommand(*port, "COM3", "INIT");
    line->Receive(kReply);
    ASSERT_EQ(waitFailed.get_future().wait_for(std::chrono::seconds(10)),
              std::future_status::ready);
    // The close raises the read error with its OS code, yet only after the port is closed and the
    // device released.
    try {
        PortCommand(*port, "COM3", "DONE");
        ADD_FAILURE() << "the close raised nothing";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), "Ошибка чтения из порта");
        EXPECT_EQ(e.OsError(), 31);
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(port->Connected());
    EXPECT_FALSE(line->DeviceHeld());

    // The failure belonged to that open alone.
    PortCommand(*port, "COM3", "INIT");
    // The next open's close raises nothing, and its waiting dispatch runs once inside that close.
    ReceiveAndWaitForHandOver(kReply);
    EXPECT_NO_THROW(PortCommand(*port, "COM3", "DONE"));
    EXPECT_EQ(seen.size(), 1U);
}

// Each port object posts to the queue of the thread that made it, so each thread's handler runs on
// that thread.
TEST(HandOverThreads, PortObjectsOnTwoThreadsNotifyEachOnItsOwnThread) {
    const auto probe = [](std::thread::id& ranOn, bool& othersLeftNothing) {
        auto line = std::make_shared<ScriptedLine>();
        TBComPort port(std::make_unique<ScriptedBackend>(line));  // this thread's own queue
        ApplyEu2PortSettings(port);
        port.OnRxChar = [&](TBComPort& sender, int count) {
            std::array<std::uint8_t, 16> bytes{};
            sender.Read(bytes.data(), count);
            ranOn = std::this_thread::get_id();
        };
        PortCommand(port, "COM1", "INIT");
        line->Receive(kReply);
        // Only this thread's queue is waited on and pumped; a dispatch that went to the other
        // thread would time out here.
        ASSERT_TRUE(WaitForHandOver(HandOverQueue::ForCurrentThread()));
        HandOverQueue::ForCurrentThread().RunPending();
        // After the pump this thread's queue is empty: the other thread's port posted nothing to
        // it.
        othersLeftNothing = !HandOverQueue::ForCurrentThread().HasPending();
        PortCommand(port, "COM1", "DONE");
    };
    std::thread::id ranOnA, ranOnB;
    bool cleanA = false, cleanB = false;
    std::thread a(probe, std::ref(ranOnA), std::ref(cleanA));
    std::thread b(probe, std::ref(ranOnB), std::ref(cleanB));
    // The ids are taken before join, since a joined thread's get_id returns the default id.
    const std::thread::id idA = a.get_id(), idB = b.get_id();
    a.join();
    b.join();
    EXPECT_EQ(ranOnA, idA);
    EXPECT_EQ(ranOnB, idB);
    EXPECT_TRUE(cleanA);
    EXPECT_TRUE(cleanB);
}

}  // namespace
}  // namespace lirandol::test
