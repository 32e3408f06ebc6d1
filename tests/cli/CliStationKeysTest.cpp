// SPDX-License-Identifier: GPL-3.0-or-later
// Station mode driven as a technician drives it, against a plain pseudo-terminal that answers
// each open as a freshly powered acceptor would: Enter programs the port again, though it never
// went away, and Ctrl+C ends the station with the counts so far and the status of an interrupt.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "protocol/DeviceFrame.h"
#include "tests/cli/PtyPeer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ImageBytes.h"

namespace lirandol::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A run is 187 frames of about 35 ms each; a loaded machine may take twice that.
constexpr auto kRunBound = 30s;

TEST(CliStationKeys, EnterProgramsTheSamePortAgainAndCtrlCEndsWithTheCounts) {
    PtyPeer peer;
    peer.AnswerEachOpen(Bytes(kReplyFrame.bytes.begin(), kReplyFrame.bytes.end()),
                        test::kAnswerDelay);
    ChildOptions options;
    options.standardInputPipe = true;
    ChildProcess tool(LIRANDOL_CLI_PATH, {"program", "--watch", "--ports", peer.PortName()},
                      options);
    ASSERT_TRUE(tool.Started());
    const std::string programmed = peer.PortName() + ": прошит за ";

    ASSERT_TRUE(tool.WaitForText(programmed, 1, kRunBound)) << "the port at the start";
    ASSERT_TRUE(peer.WaitUntilClosed(5s));
    EXPECT_EQ(peer.Received(), ImageBytes());
    // Left alone while it stays: nothing more is sent until Enter.
    EXPECT_FALSE(tool.WaitForText(": поиск монетоприёмника", 2, 1500ms));
    EXPECT_EQ(peer.Received().size(), ImageBytes().size());

    peer.Forget();
    tool.WriteToStandardInput("\n");
    ASSERT_TRUE(tool.WaitForText(programmed, 2, kRunBound)) << "after Enter";
    ASSERT_TRUE(peer.WaitUntilClosed(5s));
    EXPECT_EQ(peer.Received(), ImageBytes());

    tool.Signal(SIGINT);
    const ChildEnding ending = tool.Finish();
    EXPECT_EQ(ending.status, 130) << ending.out << ending.err;
    EXPECT_NE(ending.out.find("Прошито: 2, ошибок: 0"), std::string::npos) << ending.out;
}

}  // namespace
}  // namespace lirandol::test
