// SPDX-License-Identifier: GPL-3.0-or-later
// A session ending in the middle of an action (a signal, a closed terminal): the run stops
// between two frames and never inside one, the search stops before its next port or cuts its
// probe's wait short, and either way the port is closed as usual.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "link/HandOverQueue.h"
#include "protocol/CoinDataFrames.h"
#include "tests/operations/OperationsFixture.h"

namespace lirandol::test {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;

class StopDuringRun : public OperationsFixture {
  protected:
    StopDuringRun() {
        state.PortFound = true;
        state.FoundPortName = "COM3";
    }

    RunResult Run() {
        RunContext context{view, port, clock, state, &stop};
        return ProgButtonClick(context);
    }

    StopToken stop;
};

struct StopPoint {
    int frame;
    milliseconds pause;  // the stop comes during this pause of that frame
};

void PrintTo(const StopPoint& p, std::ostream* out) {
    *out << "frame " << p.frame << ", pause of " << p.pause.count() << " ms";
}

class StopDuringFrame : public StopDuringRun, public ::testing::WithParamInterface<StopPoint> {};

// Frame N is finished, pauses and all, and is the last one written.
TEST_P(StopDuringFrame, TheFrameUnderWayIsFinishedAndNoOtherIsBegun) {
    const StopPoint point = GetParam();
    int seen = 0;
    clock.duringSleep = [&](milliseconds d) {
        if (d == point.pause && seen++ == point.frame) {
            stop.Request();
        }
    };
    const RunResult result = Run();
    const auto written = static_cast<std::size_t>(point.frame + 1);
    EXPECT_EQ(result.ending, Ending::Stopped);
    EXPECT_EQ(result.framesWritten, written);
    EXPECT_EQ(line->Writes().size(), written);
    EXPECT_EQ(view.positions.size(), written);
    EXPECT_EQ(clock.sleeps.size(), 2U * written);  // both pauses of every frame written
    // Closed as after the last frame: messages run, then the normal close.
    EXPECT_EQ(view.processed, 1);
    EXPECT_FALSE(port.Connected());
    EXPECT_THAT(line->Log(), ::testing::Contains("SetDtr 0"));
    EXPECT_TRUE(view.progEnabled);
    EXPECT_TRUE(view.exitEnabled);
    EXPECT_TRUE(view.findEnabled);
}

INSTANTIATE_TEST_SUITE_P(Frames, StopDuringFrame,
                         ::testing::Values(StopPoint{0, milliseconds(25)},
                                           StopPoint{0, milliseconds(5)},
                                           StopPoint{93, milliseconds(25)},
                                           StopPoint{185, milliseconds(5)}));

TEST_F(StopDuringRun, AStopDuringTheLastFrameLetsTheRunComplete) {
    int seen = 0;
    clock.duringSleep = [&](milliseconds d) {
        if (d == milliseconds(25) && seen++ == 186) {
            stop.Request();
        }
    };
    const RunResult result = Run();
    EXPECT_EQ(result.ending, Ending::Completed);
    EXPECT_EQ(result.framesWritten, kCoinDataFrameCount);
}

TEST_F(StopDuringRun, AStopBeforeTheRunWritesNothing) {
    stop.Request();
    const RunResult result = Run();
    EXPECT_EQ(result.ending, Ending::Stopped);
    EXPECT_EQ(result.framesWritten, 0U);
    EXPECT_TRUE(line->Writes().empty());
    EXPECT_FALSE(port.Connected());
}

class StopDuringSearch : public OperationsFixture {
  protected:
    Ending Search(std::vector<std::string> ports) {
        SearchContext context{
            view, port, clock, state, [ports](std::vector<std::string>& list) { list = ports; },
            &stop};
        return FindPortButtonClick(context);
    }

    StopToken stop;
};

TEST_F(StopDuringSearch, AStopCutsTheProbeShortClosesThePortAndTriesNoOtherPort) {
    clock.duringSleep = [&](milliseconds) {
        if (clock.now == milliseconds(1300)) {  // 300 ms into the probe of COM2
            stop.Request();
        }
    };
    EXPECT_EQ(Search({"COM1", "COM2", "COM3"}), Ending::Stopped);
    EXPECT_THAT(Opened(), ElementsAre("COM1", "COM2"));
    // COM1's whole second, then COM2 until the stop was seen, in slices that look at it.
    EXPECT_EQ(clock.now, milliseconds(1000 + 300 + 10));
    EXPECT_FALSE(port.Connected());
    // Not every port was tried: the label keeps the port it stopped on, not "Не найден".
    EXPECT_THAT(view.labels, ElementsAre("COM1", "COM2"));
    EXPECT_FALSE(view.progEnabled);
    EXPECT_TRUE(view.findEnabled);
}

TEST_F(StopDuringSearch, AReplyThatCameBeforeTheStopIsStillFound) {
    clock.duringSleep = [&](milliseconds) {
        if (clock.now == milliseconds(1100)) {  // 100 ms into the probe of COM2
            DeviceSends(kReply);
            stop.Request();
        }
    };
    EXPECT_EQ(Search({"COM1", "COM2", "COM3"}), Ending::Completed);
    EXPECT_TRUE(state.PortFound);
    EXPECT_EQ(view.label, "COM2...Ok");
    EXPECT_THAT(Opened(), ElementsAre("COM1", "COM2"));
}

TEST_F(StopDuringSearch, AStopBeforeTheSearchOpensNothing) {
    stop.Request();
    EXPECT_EQ(Search({"COM1"}), Ending::Stopped);
    EXPECT_TRUE(Opened().empty());
    EXPECT_TRUE(view.findEnabled);
}

// A wait that blocks on a port's hand-over queue rather than on the token (the probe of a named
// port, which ends at the reply) is woken by the stop, whether it comes before the wait or
// during it: without the wake this wait would last its hour.
TEST(StopWake, AStopWakesAWaitOnAHandOverQueue) {
    HandOverQueue queue;
    StopToken stop;
    const StopWake wake(&stop, [&queue] { queue.Notify(); });
    std::thread stopper([&stop] { stop.Request(); });
    EXPECT_FALSE(queue.WaitForPending(std::chrono::steady_clock::now() + std::chrono::hours(1),
                                      [&stop] { return stop.Requested(); }));
    stopper.join();
}

}  // namespace
}  // namespace lirandol::test
