// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bench/BenchRows.h"

#include <algorithm>
#include <utility>

#include "cli/output/BatchReport.h"
#include "cli/output/StationReport.h"

namespace lirandol {

namespace {

using Kind = StationEvent::Kind;

}  // namespace

// A Programmed event always rings Success, whatever its alarm flag. Any other kind rings Failure
// only when the event carries an alarm, and is silent otherwise.
BenchSound SoundOf(const StationEvent& event) {
    if (event.kind == Kind::Programmed) {
        return BenchSound::Success;
    }
    return event.alarm ? BenchSound::Failure : BenchSound::None;
}

// Only Failed adds the row's own error text. The empty string after the switch is returned only
// for a value outside the six states.
std::string StateText(const BenchRow& row) {
    switch (row.state) {
        case RowState::Waiting:
            return "ждёт";
        case RowState::Probing:
            return "ищем";
        case RowState::Programming:
            return "прошиваем";
        case RowState::Programmed:
            return "прошит";
        case RowState::Failed:
            return "ошибка: " + row.error;
        case RowState::Unplugged:
            return "отключён";
    }
    return {};
}

// Stays empty until a Programming event (or an outcome that ran) sets ranRun, so a row that never
// ran shows no count.
std::string FramesText(const BenchRow& row) {
    return row.ranRun ? std::to_string(row.frames) : std::string();
}

// The first frame sits at the bar's start and frame 187 at its end. For example: 1 gives 0, 187
// gives 186, 300 gives 186, and 0 (just after Programming) gives 0.
int BarPosition(const BenchRow& row) {
    return row.ranRun ? std::clamp(row.frames - 1, 0, kBenchBarMaximum) : 0;
}

std::string TotalsText(const StationCounts& counts) {
    return "Прошито: " + std::to_string(counts.programmed) +
           ", ошибок: " + std::to_string(counts.failed);
}

// The pointer points into rows_, and a later push_back in RowOf can move it, so it must not be
// kept across one.
BenchRow* BenchRows::Find(const std::string& port) {
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [&](const BenchRow& row) { return row.port == port; });
    return found == rows_.end() ? nullptr : &*found;
}

// A port seen for the first time is appended as Waiting and present, which keeps the rows in the
// order the ports first appeared.
BenchRow& BenchRows::RowOf(const std::string& port) {
    if (BenchRow* row = Find(port)) {
        return *row;
    }
    BenchRow row;
    row.port = port;
    rows_.push_back(std::move(row));
    return rows_.back();
}

// Never creates a row: the name of a port with no row is dropped.
bool BenchRows::NameAdapter(const std::string& port, const std::string& adapter) {
    BenchRow* row = Find(port);
    if (row != nullptr) {
        row->adapter = adapter;
    }
    return row != nullptr;
}

// Every kind of event, an outcome or Unplugged included, creates a row for an unknown port. The
// reference stays valid here because nothing is appended after RowOf.
std::size_t BenchRows::Apply(const StationEvent& event, const std::string& adapter) {
    BenchRow& row = RowOf(event.port);
    switch (event.kind) {
        case Kind::Plugged: {
            // A port plugged in again starts over, in the place it had.
            BenchRow fresh;
            // Every field is reset except the port, and the index is kept. A given adapter wins;
            // without one, the name learnt before the port was pulled out is kept.
            fresh.port = event.port;
            fresh.adapter = adapter.empty() ? row.adapter : adapter;
            row = std::move(fresh);
            break;
        }
        case Kind::Probing:
            row.state = RowState::Probing;
            break;
        case Kind::Silent:
            // A port already pulled out stays Unplugged instead of going back to Waiting.
            row.state = row.present ? RowState::Waiting : RowState::Unplugged;
            break;
        case Kind::Programming:
            // A new run starts the bar and count from zero.
            row.state = RowState::Programming;
            row.ranRun = true;
            row.frames = 0;
            break;
        case Kind::Programmed:
        case Kind::Failed:
        case Kind::Interrupted:
            // ranRun is only ever set here, never cleared. An outcome of no run keeps the last
            // run's frames.
            row.ranRun = row.ranRun || event.ranRun;
            if (event.ranRun) {
                row.frames = event.frames;
            }
            row.error = event.kind == Kind::Programmed
                            ? std::string()
                            : cli::RunResultText(cli::StationOutcome(event));
            // An outcome for an acceptor already pulled out: the row says it is gone.
            row.state = !row.present                     ? RowState::Unplugged
                        : event.kind == Kind::Programmed ? RowState::Programmed
                                                         : RowState::Failed;
            break;
        case Kind::Unplugged:
            // Work under way ends on its own, with the error the port gives; the row says the
            // port is gone from now on.
            row.present = false;
            // After this, Silent and any outcome leave the row Unplugged until a Plugged event
            // starts it over.
            row.state = RowState::Unplugged;
            break;
    }
    // This is the row's index, taken from its address within rows_.
    return static_cast<std::size_t>(&row - rows_.data());
}

// Only the first row for the port that is Programming takes the count. Counts that arrive before
// Programming or after an outcome are dropped.
bool BenchRows::Progress(const std::string& port, int sent) {
    for (BenchRow& row : rows_) {
        if (row.port == port && row.state == RowState::Programming) {
            row.frames = sent;
            return true;
        }
    }
    return false;
}

}  // namespace lirandol
