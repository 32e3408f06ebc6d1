// SPDX-License-Identifier: GPL-3.0-or-later
// The bench window's rows as the station's events move them, whatever toolkit draws them: the
// state words, the bar and the frames of each row, the order of the rows, the sounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/EComPort.h"
#include "ui/bench/BenchRows.h"

namespace lirandol {
namespace {

using Kind = StationEvent::Kind;

StationEvent Event(Kind kind, const std::string& port, int frames = 0, PortFailure failure = {}) {
    StationEvent event{kind, port, std::move(failure)};
    event.frames = frames;
    event.ranRun = kind == Kind::Programmed || kind == Kind::Interrupted ||
                   (kind == Kind::Failed && frames > 0);
    event.alarm = kind == Kind::Failed || kind == Kind::Interrupted;
    return event;
}

struct Shown {
    std::string state;
    std::string frames;
    int bar;
};

Shown Show(const BenchRow& row) {
    return {StateText(row), FramesText(row), BarPosition(row)};
}

TEST(BenchRows, EachEventMovesItsPortsRowToTheWordsTheTechnicianReads) {
    const PortFailure writeFailed = PortFailure::Of(EComPort(ComError::Write));
    struct Step {
        StationEvent event;
        int progress;  // frames told after the event, -1 for none
        std::string state;
        std::string frames;
        int bar;
    };
    const std::vector<Step> steps = {
        {Event(Kind::Plugged, "A"), -1, "ждёт", "", 0},
        {Event(Kind::Probing, "A"), -1, "ищем", "", 0},
        {Event(Kind::Programming, "A"), 1, "прошиваем", "1", 0},
        {Event(Kind::Programming, "A"), 94, "прошиваем", "94", 93},
        {Event(Kind::Programmed, "A", 187), -1, "прошит", "187", 186},
        // A finished row keeps its outcome until the acceptor is pulled out.
        {Event(Kind::Unplugged, "A"), -1, "отключён", "187", 186},
        // Plugged in again: the row starts over.
        {Event(Kind::Plugged, "A"), -1, "ждёт", "", 0},
        {Event(Kind::Probing, "A"), -1, "ищем", "", 0},
        {Event(Kind::Silent, "A"), -1, "ждёт", "", 0},
        {Event(Kind::Probing, "A"), -1, "ищем", "", 0},
        {Event(Kind::Failed, "A", 0, PortFailure::Of(EComPort(ComError::Busy))), -1,
         "ошибка: Порт занят другой программой.", "", 0},
        {Event(Kind::Programming, "A"), 40, "прошиваем", "40", 39},
        {Event(Kind::Failed, "A", 40, writeFailed), -1, "ошибка: Ошибка записи в порт.", "40", 39},
        {Event(Kind::Programming, "A"), 20, "прошиваем", "20", 19},
        {Event(Kind::Interrupted, "A", 20), -1,
         "ошибка: Прошивка прервана: записано 20 из 187 кадров", "20", 19},
    };
    BenchRows rows;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.state);
        EXPECT_EQ(rows.Apply(step.event), 0U);
        if (step.progress >= 0) {
            EXPECT_TRUE(rows.Progress("A", step.progress));
        }
        ASSERT_EQ(rows.Rows().size(), 1U);
        const Shown shown = Show(rows.Rows()[0]);
        EXPECT_EQ(shown.state, step.state);
        EXPECT_EQ(shown.frames, step.frames);
        EXPECT_EQ(shown.bar, step.bar);
    }
}

TEST(BenchRows, RowsStayInTheOrderTheirPortsFirstAppearedAndKeepTheirAdapter) {
    BenchRows rows;
    rows.Apply(Event(Kind::Plugged, "B"), "FT232R USB UART, 0403:6001, A1");
    rows.Apply(Event(Kind::Plugged, "A"));
    rows.Apply(Event(Kind::Unplugged, "B"));
    EXPECT_EQ(rows.Apply(Event(Kind::Plugged, "C")), 2U);
    // Back in its own place; a port the system now says nothing of keeps what was known.
    EXPECT_EQ(rows.Apply(Event(Kind::Plugged, "B")), 0U);
    std::vector<std::string> order;
    for (const BenchRow& row : rows.Rows()) {
        order.push_back(row.port);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(rows.Rows()[0].adapter, "FT232R USB UART, 0403:6001, A1");
    EXPECT_EQ(StateText(rows.Rows()[0]), "ждёт");
}

TEST(BenchRows, AnAcceptorPulledOutMidRunSaysItIsGoneAndItsLateOutcomeKeepsItSo) {
    BenchRows rows;
    rows.Apply(Event(Kind::Plugged, "A"));
    rows.Apply(Event(Kind::Probing, "A"));
    rows.Apply(Event(Kind::Programming, "A"));
    rows.Progress("A", 60);
    rows.Apply(Event(Kind::Unplugged, "A"));
    // Progress that was on its way when the port went changes nothing any more.
    EXPECT_FALSE(rows.Progress("A", 61));
    rows.Apply(Event(Kind::Failed, "A", 61, PortFailure::Of(EComPort(ComError::Write))));
    EXPECT_EQ(StateText(rows.Rows()[0]), "отключён");
    EXPECT_EQ(FramesText(rows.Rows()[0]), "61");
}

TEST(BenchRows, SoundsAndTotalsAreTheStations) {
    EXPECT_EQ(SoundOf(Event(Kind::Programmed, "A", 187)), BenchSound::Success);
    EXPECT_EQ(SoundOf(Event(Kind::Failed, "A")), BenchSound::Failure);
    EXPECT_EQ(SoundOf(Event(Kind::Interrupted, "A", 3)), BenchSound::Failure);
    StationEvent silentJustPlugged = Event(Kind::Silent, "A");
    EXPECT_EQ(SoundOf(silentJustPlugged), BenchSound::None);
    silentJustPlugged.alarm = true;
    EXPECT_EQ(SoundOf(silentJustPlugged), BenchSound::Failure);
    EXPECT_EQ(SoundOf(Event(Kind::Probing, "A")), BenchSound::None);
    EXPECT_EQ(TotalsText(StationCounts{3, 1, 2}), "Прошито: 3, ошибок: 1");
}

}  // namespace
}  // namespace lirandol
