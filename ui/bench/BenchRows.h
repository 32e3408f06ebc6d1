// SPDX-License-Identifier: GPL-3.0-or-later
// What the bench window shows, whichever toolkit draws it: one row per port that is or was
// plugged in, in the order the ports appeared, each with its state in words, its bar and its
// frames, and the totals under them. The rows follow the station's events; a finished row keeps
// its outcome until its acceptor is pulled out, so the technician sees which one to take off and
// which to redo.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch/Station.h"

namespace lirandol {

enum class RowState { Waiting, Probing, Programming, Programmed, Failed, Unplugged };

struct BenchRow {
    std::string port;
    std::string adapter;  // what the adapter is, as `ports -v` tells it; empty when unknown
    RowState state = RowState::Waiting;
    std::string error;  // Failed: why, as the station's lines and the journal tell it
    int frames = 0;     // frames the line has taken in the run under way or the last one
    bool ranRun = false;
    bool present = true;
};

// The sound an event is worth, as the station's bells: one for each acceptor programmed,
// another for each failure (and for silence on a port just plugged in).
enum class BenchSound { None, Success, Failure };

BenchSound SoundOf(const StationEvent& event);

// The bar's range: one step per frame, the last frame at the end, as in the main window.
inline constexpr int kBenchBarMaximum = 186;

// "ждёт", "ищем", "прошиваем", "прошит", "ошибка: …", "отключён".
std::string StateText(const BenchRow& row);
// The frames column: the count once a run has begun, empty before.
std::string FramesText(const BenchRow& row);
// Where the row's bar stands: 0..kBenchBarMaximum during and after a run, 0 before.
int BarPosition(const BenchRow& row);
// "Прошито: 3, ошибок: 1".
std::string TotalsText(const StationCounts& counts);

class BenchRows {
  public:
    // Applies one station event; `adapter` is what is known of a port that has just appeared.
    // Returns the index of the row it changed.
    std::size_t Apply(const StationEvent& event, const std::string& adapter = {});
    // What the adapter behind `port` is, learnt after it appeared; false when it has no row.
    bool NameAdapter(const std::string& port, const std::string& adapter);
    // The run on `port` has had `sent` frames taken by the line; false when no row runs there.
    bool Progress(const std::string& port, int sent);

    const std::vector<BenchRow>& Rows() const { return rows_; }

  private:
    BenchRow* Find(const std::string& port);   // nullptr: the port has no row
    BenchRow& RowOf(const std::string& port);  // a new row at the end for a port that has none

    std::vector<BenchRow> rows_;
};

}  // namespace lirandol
