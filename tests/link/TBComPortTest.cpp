// SPDX-License-Identifier: GPL-3.0-or-later
// The port object's open and close steps, their failures, and its I/O.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "tests/link/PortFixture.h"

namespace lirandol::test {
namespace {

using ::testing::ElementsAre;

// The open's backend calls in order; the first timeout appears as 4294967295, the largest unsigned
// 32-bit value.
const std::vector<std::string> kOpenSteps = {"OpenDevice COM3", "SetBufferSizes 2048 2048",
                                             "ApplyLineSettings 9600 8 N 1",
                                             "ApplyTimeouts 4294967295 0 0 100 1000"};

class TBComPortTest : public PortFixture {};

// Open leaves DTR and RTS raised; Close drops them first, aborts pending I/O, clears both buffers
// and then closes the device.
TEST_F(TBComPortTest, OpenAppliesTheStoredSettingsInOrderAndHoldsTheModemLinesOn) {
    port->SetPort("COM3");
    port->Open();
    EXPECT_EQ(line->Log(), kOpenSteps);
    EXPECT_TRUE(port->Connected());
    EXPECT_TRUE(line->Dtr());
    EXPECT_TRUE(line->Rts());

    port->Close();
    EXPECT_THAT(LogFrom("SetDtr 0"), ElementsAre("SetDtr 0", "SetRts 0", "AbortPendingIo",
                                                 "ClearBuffers 1 1", "CloseDevice"));
    EXPECT_FALSE(port->Connected());
    EXPECT_FALSE(line->DeviceHeld());
    EXPECT_FALSE(line->Dtr());
    EXPECT_FALSE(line->Rts());
}

// SetPort refuses a new name while the port is open and keeps the old one; a second Open adds no
// backend call.
TEST_F(TBComPortTest, TheNameCannotChangeWhileOpen) {
    port->SetPort("COM3");
    port->Open();
    EXPECT_FALSE(port->SetPort("COM4"));
    EXPECT_EQ(port->Port(), "COM3");
    port->Open();  // already open: nothing
    EXPECT_EQ(line->Log(), kOpenSteps);
    port->Close();
    EXPECT_TRUE(port->SetPort("COM4"));
    EXPECT_EQ(port->Port(), "COM4");
}

// One case of an open that fails at `step`; `message` is the text the EComPort must carry.
struct OpenFailure {
    std::string_view name;
    BackendOp step;
    ComError error;
    std::string_view message;
    bool deviceWasOpened;  // so it must be released
};

// gtest prints a case by its name instead of its raw bytes.
void PrintTo(const OpenFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class OpenFailureTest : public PortFixture, public ::testing::WithParamInterface<OpenFailure> {};

// However far the open got, the failure leaves nothing open: the device is released if it was
// opened, and otherwise the failed OpenDevice is the last entry.
TEST_P(OpenFailureTest, LeavesThePortClosedWithTheDeviceReleased) {
    const OpenFailure& failure = GetParam();
    line->FailOn(failure.step, failure.error);
    port->SetPort("COM3");
    EXPECT_EQ(ErrorMessageOf([&] { port->Open(); }), failure.message);
    EXPECT_FALSE(port->Connected());
    EXPECT_FALSE(line->DeviceHeld());
    EXPECT_EQ(line->Log().back(),
              failure.deviceWasOpened ? "CloseDevice" : "OpenDevice COM3 failed");

    // Nothing is left half-open: the next open works.
    line->Receive(kReply);
    // Bytes waiting on the line from before do not stop the next open.
    port->Open();
    EXPECT_TRUE(port->Connected());
    port->Close();
}

// The message follows the error, not the step: OtherOpenFailure fails OpenDevice with the
// SetupComm text, and EventWatch fails after the device was opened, so it must also close it.
INSTANTIATE_TEST_SUITE_P(
    Steps, OpenFailureTest,
    ::testing::Values(OpenFailure{"Missing", BackendOp::OpenDevice, ComError::NotFound,
                                  "Попытка открыть несуществующий COM-порт", false},
                      OpenFailure{"Busy", BackendOp::OpenDevice, ComError::Busy,
                                  "Порт занят другой программой", false},
                      OpenFailure{"OtherOpenFailure", BackendOp::OpenDevice, ComError::SetupComm,
                                  "Ошибка функции SetupComm", false},
                      OpenFailure{"BufferSizes", BackendOp::SetBufferSizes, ComError::SetupComm,
                                  "Ошибка функции SetupComm", true},
                      OpenFailure{"LineSettings", BackendOp::ApplyLineSettings,
                                  ComError::SetCommState, "Ошибка функции SetCommState", true},
                      OpenFailure{"Timeouts", BackendOp::ApplyTimeouts, ComError::SetCommTimeouts,
                                  "Ошибка функции SetCommTimeouts", true},
                      OpenFailure{"EventWatch", BackendOp::WatchEvents, ComError::SetupComm,
                                  "Ошибка функции SetupComm", true}),
    [](const auto& test) { return std::string(test.param.name); });

// One case of a close that fails at `step`: the close must still try every step and release the
// device before raising `message`.
struct CloseFailure {
    std::string_view name;
    BackendOp step;
    ComError error;
    std::string_view message;
    std::size_t failedEntry;  // among the close's steps, "SetDtr 0" first
};

void PrintTo(const CloseFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class CloseFailureTest : public PortFixture, public ::testing::WithParamInterface<CloseFailure> {};

// The failed step is marked in the log, the steps after it still run, and then the error is
// raised.
TEST_P(CloseFailureTest, StillTriesEveryStepAndReleasesTheDeviceBeforeRaising) {
    const CloseFailure& failure = GetParam();
    int notified = 0;
    // Counts dispatches: none may run for the bytes that arrive during the failing close.
    port->OnRxChar = [&](TBComPort&, int) { ++notified; };
    port->SetPort("COM3");
    port->Open();
    // Bytes arrive as the close begins: held back, and discarded with the port.
    line->After(BackendOp::SetDtr, [this] { line->Receive(kReply); });
    line->FailOn(failure.step, failure.error);
    EXPECT_EQ(ErrorMessageOf([&] { port->Close(); }), failure.message);
    const std::vector<std::string> log = line->Log();
    // The close's own entries: everything logged after the four open steps.
    const std::vector<std::string> closeSteps(log.begin() + std::ssize(kOpenSteps), log.end());
    std::vector<std::string> expected = {"SetDtr 0", "SetRts 0", "AbortPendingIo",
                                         "ClearBuffers 1 1", "CloseDevice"};
    // Marks the step that failed; with failedEntry 1 the expected entry becomes "SetRts 0 failed".
    expected[failure.failedEntry] += " failed";
    EXPECT_EQ(closeSteps, expected);
    EXPECT_FALSE(port->Connected());
    EXPECT_FALSE(line->DeviceHeld());
    EXPECT_FALSE(line->Dtr());
    EXPECT_FALSE(line->Rts());
    // No dispatch is left waiting in the queue after the failed close.
    EXPECT_FALSE(queue.HasPending());
    EXPECT_EQ(notified, 0);

    // Nothing of the port is left behind: it opens again at once, and notifies again.
    line->After(BackendOp::SetDtr, nullptr);
    // The hook from above has been removed, so this reopen receives no injected bytes.
    port->Open();
    EXPECT_TRUE(port->Connected());
    // Bytes that arrive after the reopen are dispatched once: notifications resumed.
    line->Receive(kReply);
    ASSERT_TRUE(WaitForHandOver(queue));
    queue.RunPending();
    EXPECT_EQ(notified, 1);
    port->Close();
    EXPECT_FALSE(line->DeviceHeld());
}

// failedEntry is the index among the close's five steps: 0 for SetDtr, 1 for SetRts, 2 for
// AbortPendingIo.
INSTANTIATE_TEST_SUITE_P(
    Steps, CloseFailureTest,
    ::testing::Values(CloseFailure{"Dtr", BackendOp::SetDtr, ComError::EscapeCommFunction,
                                   "Ошибка функции EscapeCommFunction", 0},
                      CloseFailure{"Rts", BackendOp::SetRts, ComError::EscapeCommFunction,
                                   "Ошибка функции EscapeCommFunction", 1},
                      CloseFailure{"AbortIo", BackendOp::AbortPendingIo, ComError::PurgeComm,
                                   "Ошибка функции PurgeComm", 2}),
    [](const auto& test) { return std::string(test.param.name); });

// The destructor swallows the close's failure, and the device is still released by CloseDevice.
TEST_F(TBComPortTest, DestroyingAPortWhoseCloseFailsStillReleasesTheDevice) {
    port->SetPort("COM3");
    port->Open();
    line->FailOn(BackendOp::SetDtr, ComError::EscapeCommFunction);
    EXPECT_NO_THROW(port.reset());
    EXPECT_FALSE(line->DeviceHeld());
    EXPECT_EQ(line->Log().back(), "CloseDevice");
}

// Unlike the clear after INIT, a failed clear at close is not raised, and the port still closes.
TEST_F(TBComPortTest, DiscardingBuffersAtCloseMayFailWithoutKeepingThePort) {
    port->SetPort("COM3");
    port->Open();
    line->FailOn(BackendOp::ClearBuffers, ComError::PurgeComm);
    EXPECT_NO_THROW(port->Close());
    EXPECT_FALSE(port->Connected());
    EXPECT_FALSE(line->DeviceHeld());
}

// Output stuck with ETIME surfaces at close as a write error carrying that OS code, while every
// close step still runs.
TEST_F(TBComPortTest, OutputThatDoesNotLeaveInTimeClosesThePortWithTheWriteError) {
    port->SetPort("COM3");
    port->Open();
    line->SetOutputStuck(ETIME);
    try {
        port->Close();
        ADD_FAILURE() << "the close raised nothing";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.FailedStep(), ComError::Write);
        EXPECT_STREQ(e.what(), "Ошибка записи в порт");
        EXPECT_EQ(e.OsError(), ETIME);
    }
    // Not reported as a close that kept the port: the lines are down and the device is free.
    EXPECT_THAT(LogFrom("SetDtr 0"), ElementsAre("SetDtr 0", "SetRts 0", "AbortPendingIo",
                                                 "ClearBuffers 1 1", "CloseDevice"));
    EXPECT_FALSE(port->Connected());
    EXPECT_FALSE(line->DeviceHeld());

    // With the output freed, open and close work again with no error.
    line->SetOutputStuck(0);
    port->Open();
    EXPECT_NO_THROW(port->Close());
}

// Each write and each read that returns bytes reaches OnTrace with its direction and its size.
TEST_F(TBComPortTest, WriteAndReadPassThroughAndAreTraced) {
    std::vector<std::string> trace;
    port->OnTrace = [&](TraceDirection direction, std::span<const std::uint8_t> bytes) {
        trace.push_back((direction == TraceDirection::Sent ? "sent " : "received ") +
                        std::to_string(bytes.size()));
    };
    port->SetPort("COM3");
    port->Open();
    const std::array<std::uint8_t, 5> frame = {0x82, 0x00, 0x55, 0xD2, 0xA9};
    EXPECT_EQ(port->Write(frame.data(), 5), 5);

    // Two bytes have arrived: a read of five returns them at once.
    line->Arrive(std::vector<std::uint8_t>{0x11, 0x22});
    EXPECT_EQ(port->InputCount(), 2);
    std::array<std::uint8_t, 5> answer{};
    // A read of five returns the two bytes there at once, without waiting for the rest.
    EXPECT_EQ(port->Read(answer.data(), 5), 2);
    EXPECT_EQ(answer[0], 0x11);
    EXPECT_EQ(answer[1], 0x22);
    // With nothing waiting, the read returns 0; it is logged but not traced.
    EXPECT_EQ(port->Read(answer.data(), 5), 0);

    EXPECT_THAT(LogFrom("Write 82 00 55 D2 A9"),
                ElementsAre("Write 82 00 55 D2 A9", "Read 5 -> 2", "Read 5 -> 0"));
    EXPECT_THAT(trace, ElementsAre("sent 5", "received 2"));
    port->Close();
}

// The test's hook takes the write's wait, so the test itself does not sleep.
TEST_F(TBComPortTest, AWriteToALineThatNeverDrainsGivesUpAfterItsTimeout) {
    std::chrono::milliseconds waited{0};
    line->SetLineNeverDrains(true);
    line->SetWriteTimeoutWait([&](std::chrono::milliseconds timeout) { waited = timeout; });
    port->SetPort("COM3");
    port->Open();
    const std::array<std::uint8_t, 5> frame = {0x89, 0x01, 0x02, 0x03, 0x8F};
    EXPECT_EQ(port->Write(frame.data(), 5), 0);
    // 1500 ms matches the last two applied timeouts, taken as per-byte and fixed write time: 100 ×
    // 5 + 1000.
    EXPECT_EQ(waited, std::chrono::milliseconds(1500));
    EXPECT_EQ(line->Log().back(), "Write 89 01 02 03 8F -> 0 after 1500 ms");
    port->Close();
}

TEST_F(TBComPortTest, IoFailuresCarryTheirMessages) {
    port->SetPort("COM3");
    port->Open();
    std::array<std::uint8_t, 5> bytes{};
    // The third argument makes the second write fail, so the first one below still passes.
    line->FailOn(BackendOp::Write, ComError::Write, 2);
    line->FailOn(BackendOp::Read, ComError::Read);
    EXPECT_NO_THROW(port->Write(bytes.data(), 5));
    EXPECT_EQ(ErrorMessageOf([&] { port->Write(bytes.data(), 5); }), "Ошибка записи в порт");
    EXPECT_EQ(ErrorMessageOf([&] { port->Read(bytes.data(), 5); }), "Ошибка чтения из порта");
    // A failed write or read raises its message but keeps the port open.
    EXPECT_TRUE(port->Connected());
    port->Close();
}

// With no port open, each I/O call raises before any backend call, and Close is a no-op that logs
// nothing.
TEST_F(TBComPortTest, IoOnAClosedPortFailsWithoutTouchingTheDevice) {
    std::array<std::uint8_t, 5> bytes{};
    EXPECT_THROW(port->Write(bytes.data(), 5), EComPort);
    EXPECT_THROW(port->Read(bytes.data(), 5), EComPort);
    EXPECT_THROW(port->InputCount(), EComPort);
    EXPECT_THROW(port->ClearBuffers(true, true), EComPort);
    EXPECT_NO_THROW(port->Close());
    EXPECT_TRUE(line->Log().empty());
}

}  // namespace
}  // namespace lirandol::test
