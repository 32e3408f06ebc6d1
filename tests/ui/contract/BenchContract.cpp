// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/ui/contract/BenchContract.h"

#include <algorithm>
#include <sstream>

#include "tests/support/ImageBytes.h"

namespace lirandol::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 60s;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// The journal's records (its head line left out) that hold `text`.
int RecordsWith(const std::string& journal, const std::string& port, const std::string& text) {
    const std::vector<std::string> lines = Lines(journal);
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find("," + port + ",") != std::string::npos && l.find(text) != std::string::npos;
    }));
}

int Count(const std::vector<BenchSound>& sounds, BenchSound sound) {
    return static_cast<int>(std::count(sounds.begin(), sounds.end(), sound));
}

// Three acceptors plugged in one after another, one of them pulled out mid-run, and a silent
// port: each acceptor that stayed gets the whole image, the rows, the totals, the sounds and the
// journal all tell the same story, and "Стоп" pressed with Space ends the bench.
TEST_P(BenchContract, ProgramsEachAcceptorPluggedInAndTellsWhatCameOfEach) {
    bench->Open("journal.csv");
    EXPECT_EQ(bench->Caption(), "Lirandol — стенд");
    EXPECT_TRUE(bench->Resizable());
    EXPECT_LE(bench->Width(), 1024);
    EXPECT_LE(bench->Height(), 768);
    EXPECT_TRUE(bench->Rows().empty());
    EXPECT_EQ(bench->Totals(), "Прошито: 0, ошибок: 0");

    auto rowState = [this](std::size_t row) {
        const std::vector<ShownRow> rows = bench->Rows();
        return row < rows.size() ? rows[row].state : std::string("(no row)");
    };
    // The silent port: probed, no answer; a port just plugged in that stays silent is alarmed.
    bench->Plug(3);
    ASSERT_TRUE(bench->RunUntil([&] { return Count(bench->Sounds(), BenchSound::Failure) == 1; },
                                kPatience));
    EXPECT_EQ(rowState(0), "ждёт");

    bench->Plug(0);
    ASSERT_TRUE(bench->RunUntil([&] { return rowState(1) == "прошит"; }, kPatience)) << rowState(1);

    // Pulled out after 60 frames: its row says it is gone, and the run counts as an error.
    bench->Plug(1, 60);
    ASSERT_TRUE(bench->RunUntil(
        [&] { return rowState(2) == "отключён" && bench->Totals() == "Прошито: 1, ошибок: 1"; },
        kPatience))
        << rowState(2) << " / " << bench->Totals();

    bench->Plug(2);
    ASSERT_TRUE(bench->RunUntil([&] { return rowState(3) == "прошит"; }, kPatience)) << rowState(3);
    EXPECT_EQ(bench->Totals(), "Прошито: 2, ошибок: 1");

    const std::vector<ShownRow> rows = bench->Rows();
    ASSERT_EQ(rows.size(), 4U);
    const int order[] = {3, 0, 1, 2};
    for (std::size_t row = 0; row < rows.size(); ++row) {
        EXPECT_EQ(rows[row].port, bench->PortName(order[row])) << row;
    }
    EXPECT_EQ(rows[0].frames, "");
    EXPECT_EQ(rows[1].frames, "187");
    EXPECT_EQ(rows[1].bar, kBenchBarMaximum);
    EXPECT_EQ(rows[3].frames, "187");
    const int pulledAt = std::stoi(rows[2].frames.empty() ? "0" : rows[2].frames);
    EXPECT_GE(pulledAt, 58);
    EXPECT_LE(pulledAt, 61);

    // Every answering acceptor that stayed took the exact image; the silent one was sent nothing.
    EXPECT_EQ(bench->Received(0), ImageBytes());
    EXPECT_EQ(bench->Received(2), ImageBytes());
    EXPECT_TRUE(bench->Received(3).empty());

    const std::vector<BenchSound> sounds = bench->Sounds();
    EXPECT_EQ(Count(sounds, BenchSound::Success), 2);
    EXPECT_EQ(Count(sounds, BenchSound::Failure), 2);

    // The journal: one record per attempt at an acceptor, as the station keeps it.
    const std::string journal = bench->Journal();
    EXPECT_EQ(Lines(journal).size(), 4U) << journal;
    EXPECT_EQ(RecordsWith(journal, bench->PortName(0), ",прошит,187,"), 1) << journal;
    EXPECT_EQ(RecordsWith(journal, bench->PortName(2), ",прошит,187,"), 1) << journal;
    EXPECT_EQ(RecordsWith(journal, bench->PortName(1), "," + rows[2].frames + ","), 1) << journal;
    EXPECT_EQ(RecordsWith(journal, bench->PortName(3), ","), 0) << journal;

    // The keyboard alone: Tab reaches "Стоп", Space presses it, Esc closes the stopped bench.
    for (int tab = 0; tab < 3 && bench->Focused() != "StopButton"; ++tab) {
        bench->Press(BenchKey::Tab);
    }
    ASSERT_EQ(bench->Focused(), "StopButton");
    bench->Press(BenchKey::Space);
    ASSERT_TRUE(bench->RunUntil([&] { return !bench->StopEnabled(); }, kPatience));
    EXPECT_EQ(bench->Status(), "Стенд остановлен");
    bench->Press(BenchKey::Escape);
    EXPECT_TRUE(bench->RunUntil([&] { return bench->Closed(); }, kPatience));
}

// A technician without a mouse: Tab moves between the rows and "Стоп", Enter presses "Стоп" only
// where it has the focus, and Esc closes the stopped bench.
TEST_P(BenchContract, TheKeyboardAloneStopsAndClosesTheBench) {
    bench->Open("journal.csv");
    auto focusOn = [this](const std::string& control) {
        for (int tab = 0; tab < 3 && bench->Focused() != control; ++tab) {
            bench->Press(BenchKey::Tab);
        }
        return bench->Focused();
    };
    ASSERT_EQ(focusOn("Table"), "Table");
    bench->Press(BenchKey::Enter);
    bench->RunUntil([] { return false; }, 300ms);
    EXPECT_TRUE(bench->StopEnabled());
    EXPECT_EQ(bench->Status(), "");

    ASSERT_EQ(focusOn("StopButton"), "StopButton");
    bench->Press(BenchKey::Enter);
    ASSERT_TRUE(bench->RunUntil([&] { return !bench->StopEnabled(); }, kPatience));
    EXPECT_EQ(bench->Status(), "Стенд остановлен");
    bench->Press(BenchKey::Escape);
    EXPECT_TRUE(bench->RunUntil([&] { return bench->Closed(); }, kPatience));
}

// At whatever scale the window is shown (the suite runs at 96 and at 192 pixels per inch): the
// whole window on the screen, every control inside it, and every text whole, the totals and the
// status line at their longest.
TEST_P(BenchContract, TheWindowFitsTheScreenAndShowsEachTextWhole) {
    bench->Open("journal.csv");
    const ScreenBox screen = bench->WorkArea();
    const ScreenBox frame = bench->Frame();
    EXPECT_GE(frame.left, screen.left);
    EXPECT_GE(frame.top, screen.top);
    EXPECT_LE(frame.left + frame.width, screen.left + screen.width);
    EXPECT_LE(frame.top + frame.height, screen.top + screen.height);
    EXPECT_EQ(bench->ControlsOutside(), std::vector<std::string>());
    const std::vector<TextRoom> rooms =
        bench->TextRooms(TotalsText({9999, 9999}),
                         "Новые не начинаются, идущие заканчиваются (ещё «Стоп» — прервать)");
    EXPECT_EQ(rooms.size(), 8U);
    for (const TextRoom& text : rooms) {
        EXPECT_LE(text.needed, text.room) << text.what;
    }
}

}  // namespace
}  // namespace lirandol::test
