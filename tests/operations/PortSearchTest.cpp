// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "link/EComPort.h"
#include "operations/SearchState.h"
#include "tests/operations/OperationsFixture.h"

namespace lirandol::test {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;

using PortSearch = OperationsFixture;

// One 1000 ms wait per opened port: the scripted answer arrives during the wait on COM3, so the
// loop ends there. The final 10 ms sleep comes only after the reply.
TEST_F(PortSearch, StopsAtTheThirdOfFourPortsWhereTheAcceptorAnswers) {
    AnswerDuringProbeOf("COM3");
    Search({"COM1", "COM2", "COM3", "COM4"});

    EXPECT_THAT(Opened(), ElementsAre("COM1", "COM2", "COM3"));  // COM4 is never opened
    EXPECT_THAT(view.labels, ElementsAre("COM1", "COM2", "COM3", "COM3", "COM3...Ok"));
    EXPECT_TRUE(state.PortFound);
    EXPECT_EQ(state.FoundPortName, "COM3");
    // ProgButton stays off until the search ends, then follows the result.
    EXPECT_THAT(view.buttons, ElementsAre("find 0", "prog 0", "prog 1", "find 1"));
    EXPECT_THAT(clock.sleeps, ElementsAre(milliseconds(1000), milliseconds(1000),
                                          milliseconds(1000), milliseconds(10)));
    EXPECT_FALSE(port.Connected());
    EXPECT_FALSE(state.SearchInProgress);
}

TEST_F(PortSearch, EachProbeOpensWithTheDeviceSettingsAndClearsBothBuffers) {
    Search({"COM7"});
    // With no answer, one probe's complete backend sequence is as follows. Open and configure the
    // port, clear both buffers and drop DTR and RTS. Then, after the wait, abort pending I/O,
    // clear again and close.
    EXPECT_THAT(
        line->Log(),
        ElementsAre("OpenDevice COM7", "SetBufferSizes 2048 2048", "ApplyLineSettings 9600 8 N 1",
                    "ApplyTimeouts 4294967295 0 0 100 1000", "ClearBuffers 1 1", "SetDtr 0",
                    "SetRts 0", "AbortPendingIo", "ClearBuffers 1 1", "CloseDevice"));
    EXPECT_EQ(view.processed, 1);  // the label repaints before the wait
}

// An empty port list skips the loop entirely: no open, no wait, and the not-found label at once.
TEST_F(PortSearch, WithNoPortsListedShowsNotFoundAtOnce) {
    Search({});
    EXPECT_THAT(view.labels, ElementsAre("Не найден"));
    EXPECT_FALSE(view.progEnabled);
    EXPECT_TRUE(view.findEnabled);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_TRUE(Opened().empty());
}

TEST_F(PortSearch, NothingFoundAfterAnEarlierSuccessDisablesProgramming) {
    AnswerDuringProbeOf("COM2");
    Search({"COM1", "COM2"});
    ASSERT_TRUE(view.progEnabled);

    // With no answer on any probe, this second search must itself reset PortFound and
    // FoundPortName, which the first search set.
    clock.duringSleep = nullptr;  // the acceptor is unplugged
    Search({"COM1", "COM2"});
    EXPECT_EQ(view.label, "Не найден");
    EXPECT_FALSE(view.progEnabled);
    EXPECT_FALSE(state.PortFound);
    EXPECT_EQ(state.FoundPortName, "");
}

TEST_F(PortSearch, BytesThatHoldNoReplyAreConsumedAndChangeNothing) {
    // The seven bytes arrive in one notification and are taken by a single read of all seven. None
    // of them form a reply, so the search ends not-found.
    AnswerDuringProbeOf("COM1", {0x98, 0x40, 0x30, 0x20, 0x30, 0x00, 0x55});
    Search({"COM1"});
    EXPECT_THAT(line->Log(), ::testing::Contains("Read 7 -> 7"));
    EXPECT_EQ(view.label, "Не найден");
    EXPECT_FALSE(state.PortFound);
}

TEST_F(PortSearch, AReplySplitOverTwoNotificationsIsNotRecognised) {
    // The first three bytes are handed over while the label repaints, the last two inside the
    // close: each read sees only its part.
    view.duringProcessMessages = [this] { DeviceSends({0x98, 0x01, 0x02}); };
    // This answer is delivered during COM1's 1000 ms wait, after the first three bytes were
    // already handed over during the repaint.
    AnswerDuringProbeOf("COM1", {0x03, 0x9E});
    Search({"COM1"});
    EXPECT_THAT(line->Log(), ::testing::Contains("Read 3 -> 3"));
    EXPECT_THAT(line->Log(), ::testing::Contains("Read 2 -> 2"));
    EXPECT_FALSE(state.PortFound);
    EXPECT_EQ(view.label, "Не найден");
}

TEST_F(PortSearch, ABusyPortEndsTheSearchAndTheButtonsComeBack) {
    AnswerDuringProbeOf("COM3");
    // The count makes the second OpenDevice call fail, which is COM2's, so the busy error is
    // thrown from inside the loop.
    line->FailOn(BackendOp::OpenDevice, ComError::Busy, 2);
    try {
        Search({"COM1", "COM2", "COM3"});
        FAIL() << "the busy port raised nothing";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), "Порт занят другой программой");
    }
    EXPECT_THAT(Opened(), ElementsAre("COM1", "COM2 failed"));  // COM3 is not tried
    // The label still reads COM1, so COM2's label is set only after its open succeeds.
    EXPECT_EQ(view.label, "COM1");
    EXPECT_TRUE(view.findEnabled);
    EXPECT_FALSE(view.progEnabled);
    EXPECT_FALSE(port.Connected());
    EXPECT_FALSE(state.SearchInProgress);
}

TEST_F(PortSearch, AFailedClearAfterOpenDoesNotLeaveThePortOpenForTheNextSearch) {
    // The clear fails right after COM1 is opened. The second search can only open COM2 if the port
    // was closed on the way out of the throw.
    line->FailOn(BackendOp::ClearBuffers, ComError::PurgeComm);
    EXPECT_THROW(Search({"COM1"}), EComPort);
    EXPECT_FALSE(port.Connected());
    AnswerDuringProbeOf("COM2");
    Search({"COM2"});
    EXPECT_EQ(state.FoundPortName, "COM2");
}

TEST_F(PortSearch, ReceiveHandlerReadsAtMostTheBufferAndOnlyWhileNothingIsFound) {
    // There are 300 filler bytes with the reply appended after them. One read takes only the first
    // 256 bytes, so every byte read is filler and the reply is never seen.
    std::vector<std::uint8_t> flood(300, 0x11);
    flood.insert(flood.end(), kReply.begin(), kReply.end());
    AnswerDuringProbeOf("COM1", flood);
    Search({"COM1"});
    EXPECT_THAT(line->Log(), ::testing::Contains("Read 256 -> 256"));
    EXPECT_FALSE(state.PortFound);  // the reply lay beyond the 256 bytes read
}

}  // namespace
}  // namespace lirandol::test
