// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <vector>

#include "link/EComPort.h"
#include "protocol/CoinDataFrames.h"
#include "protocol/DeviceFrame.h"
#include "tests/operations/OperationsFixture.h"

namespace lirandol::test {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;

class ProgrammingRun : public OperationsFixture {
  protected:
    ProgrammingRun() {
        state.PortFound = true;
        state.FoundPortName = "COM3";
        view.progEnabled = true;
    }

    std::vector<ScriptedLine::Bytes> ImageFrames(std::size_t count = kCoinDataFrameCount) const {
        std::vector<ScriptedLine::Bytes> frames;
        for (std::size_t i = 0; i < count; ++i) {
            const DeviceFrame f = DecodeFrameText(CoinDataFrames[i]);
            frames.emplace_back(f.bytes.begin(), f.bytes.end());
        }
        return frames;
    }
};

TEST_F(ProgrammingRun, SendsTheWholeImageInOrderWithItsPausesAndProgress) {
    Run();
    EXPECT_EQ(line->Writes(), ImageFrames());
    EXPECT_EQ(view.progressMax, 186);
    std::vector<int> expected(187);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(view.positions, expected);
    ASSERT_EQ(clock.sleeps.size(), 2U * 187U);
    for (std::size_t i = 0; i < clock.sleeps.size(); i += 2) {
        ASSERT_EQ(clock.sleeps[i], milliseconds(25));
        ASSERT_EQ(clock.sleeps[i + 1], milliseconds(5));
    }
    // Each frame's answer is read back, up to five bytes; a silent device does not stop the run.
    const std::vector<std::string> log = line->Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Read 5 -> 0"), 187);
    EXPECT_EQ(Opened(), std::vector<std::string>{"COM3"});
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(view.processed, 1);  // messages run only once, after the last frame
    EXPECT_THAT(view.buttons,
                ElementsAre("prog 0", "exit 0", "find 0", "prog 1", "find 1", "exit 1"));
}

TEST_F(ProgrammingRun, AReplyDuringTheRunIsConsumedAndChangesNothing) {
    clock.duringSleep = [this](milliseconds d) {
        if (d == milliseconds(25) && clock.now == milliseconds(0)) {
            DeviceSends(kReply);
        }
    };
    view.label = "COM3...Ok";
    Run();
    EXPECT_THAT(line->Log(), ::testing::Contains("Read 5 -> 5"));  // the first answer read
    EXPECT_EQ(view.label, "COM3...Ok");
    EXPECT_EQ(state.FoundPortName, "COM3");
    EXPECT_EQ(line->Writes().size(), 187U);
}

// How late the run's wake-ups come, and where each frame's read and the next frame's write then
// fall, counted from the moment the line took the frame.
struct LateWakeUps {
    const char* name;
    milliseconds afterWrite;  // how late the wake-up that ends the pause after the write comes
    milliseconds afterRead;   // the same for the one after the read, when there is one to wait
    milliseconds readAt;
    milliseconds nextWriteAt;
};

void PrintTo(const LateWakeUps& late, std::ostream* out) {
    *out << late.name;
}

class ProgrammingRunWakeUps : public ProgrammingRun,
                              public ::testing::WithParamInterface<LateWakeUps> {};

// Each frame is on the line its line time after the write began, and the write returns later
// still, as a backend's own late wake-up makes it: the pauses count from the line's moment, a late
// wake-up is late once, and neither pause is ever short of it.
TEST_P(ProgrammingRunWakeUps, CountEachFramesPausesFromTheMomentTheLineTookIt) {
    using Time = Clock::TimePoint;
    const LateWakeUps late = GetParam();
    constexpr auto kLineTime = std::chrono::microseconds(5208);
    std::vector<Time> onTheLine;
    std::vector<Time> reads;
    std::vector<Time> writes;
    line->SetOnTheLine([&]() -> std::optional<Time> { return onTheLine.back(); });
    line->After(BackendOp::Write, [&] {
        writes.push_back(clock.Now());
        onTheLine.push_back(clock.Now() + kLineTime);
        clock.now += kLineTime + milliseconds(2);
    });
    line->After(BackendOp::Read, [&] { reads.push_back(clock.Now()); });
    clock.lateness = [&](milliseconds asked) {
        return asked > milliseconds(5) ? late.afterWrite : late.afterRead;
    };
    Run();
    ASSERT_EQ(writes.size(), kCoinDataFrameCount);
    ASSERT_EQ(reads.size(), kCoinDataFrameCount);
    for (std::size_t i = 0; i < kCoinDataFrameCount; ++i) {
        ASSERT_EQ(reads[i] - onTheLine[i], late.readAt) << "frame " << i;
        if (i + 1 < kCoinDataFrameCount) {
            ASSERT_EQ(writes[i + 1] - onTheLine[i], late.nextWriteAt) << "frame " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lateness, ProgrammingRunWakeUps,
    ::testing::Values(LateWakeUps{"OnTime", milliseconds(0), milliseconds(0), milliseconds(25),
                                  milliseconds(30)},
                      LateWakeUps{"FirstLate", milliseconds(3), milliseconds(0), milliseconds(28),
                                  milliseconds(30)},
                      LateWakeUps{"BothLate", milliseconds(1), milliseconds(1), milliseconds(26),
                                  milliseconds(31)},
                      LateWakeUps{"FirstLatePastTheSecondDeadline", milliseconds(8),
                                  milliseconds(0), milliseconds(33), milliseconds(33)},
                      LateWakeUps{"FirstVeryLate", milliseconds(40), milliseconds(0),
                                  milliseconds(65), milliseconds(65)}),
    [](const ::testing::TestParamInfo<LateWakeUps>& param) { return param.param.name; });

class ProgrammingRunError : public ProgrammingRun, public ::testing::WithParamInterface<int> {};

TEST_P(ProgrammingRunError, AWriteErrorEndsTheRunClosesThePortAndRestoresTheButtons) {
    const int failing = GetParam();
    line->FailOn(BackendOp::Write, ComError::Write, failing);
    try {
        Run();
        FAIL() << "the failed write raised nothing";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), "Ошибка записи в порт");
    }
    EXPECT_EQ(line->Writes(), ImageFrames(static_cast<std::size_t>(failing - 1)));
    EXPECT_EQ(view.positions.size(), static_cast<std::size_t>(failing - 1));
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(view.progEnabled);
    EXPECT_TRUE(view.exitEnabled);
    EXPECT_TRUE(view.findEnabled);
}

INSTANTIATE_TEST_SUITE_P(FirstAndMiddleFrame, ProgrammingRunError, ::testing::Values(1, 100));

TEST_F(ProgrammingRun, AWriteCutShortByItsTimeoutEndsTheRunWithTheWriteError) {
    line->SetLineNeverDrains(true);
    try {
        Run();
        FAIL() << "the timed-out write raised nothing";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), "Ошибка записи в порт");
    }
    // The first frame waited out its 1500 ms; no other frame was tried.
    const std::vector<std::string> log = line->Log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& entry) { return entry.starts_with("Write "); }),
              1);
    EXPECT_THAT(log, ::testing::Contains("Write 82 00 55 D2 A9 -> 0 after 1500 ms"));
    EXPECT_TRUE(view.positions.empty());
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(view.progEnabled);
    EXPECT_TRUE(view.exitEnabled);
    EXPECT_TRUE(view.findEnabled);
}

TEST_F(ProgrammingRun, AnErrorWhileClosingDoesNotHideTheErrorThatEndedTheRun) {
    line->FailOn(BackendOp::Read, ComError::Read, 3);
    line->FailOn(BackendOp::SetDtr, ComError::EscapeCommFunction);
    try {
        Run();
        FAIL() << "the failed read raised nothing";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), "Ошибка чтения из порта");
    }
    EXPECT_TRUE(view.exitEnabled);
    EXPECT_TRUE(view.progEnabled);
}

TEST_F(ProgrammingRun, AFailedOpenSendsNothing) {
    line->FailOn(BackendOp::OpenDevice, ComError::NotFound);
    EXPECT_THROW(Run(), EComPort);
    EXPECT_TRUE(line->Writes().empty());
    EXPECT_TRUE(view.exitEnabled);
    EXPECT_EQ(view.progressMax, 186);
}

}  // namespace
}  // namespace lirandol::test
