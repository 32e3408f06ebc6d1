// SPDX-License-Identifier: GPL-3.0-or-later
// How station mode shows its events: one line per event on standard output, a bell on a
// terminal for each acceptor programmed and three for each failure (rung apart by a thread of
// their own, so that the station's loop never waits for them), and on a terminal a status line
// under the events with the counts so far; or, with --json, one object per event.
#pragma once

#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "batch/Batch.h"
#include "batch/Station.h"
#include "cli/output/BellRinger.h"

namespace lirandol::cli {

// The event's line without its time: "ttyUSB0: прошит за 11.5 с".
std::string StationEventText(const StationEvent& event);

// The event as a --json object: "plugged", "probing", "silent", "programming", "programmed",
// "error", "interrupted" ("not_reached" before the first frame), "unplugged", with "port" and,
// where they apply, the error fields ("error", "kind", "os_error"), "seconds" and "frames", as
// the other modes write them.
nlohmann::json StationEventJson(const StationEvent& event);

// The attempt a Programmed, Failed or Interrupted event ends, as the other modes keep it (for
// its journal record).
RunOutcome StationOutcome(const StationEvent& event);

// The counts as the status line shows them.
std::string StationStatusText(const StationCounts& counts);

class StationConsole {
  public:
    // `out` gets the event lines; `terminal`, when not null, the bells and the status line, which
    // is taken away before each event line by erasing it where the terminal can (`inPlace`), and
    // by writing spaces over it where it cannot. `bellWait` is how the bells' thread waits out
    // the gap between two bells (the clock by default).
    StationConsole(std::ostream& out, std::ostream* terminal, bool inPlace = true,
                   BellRinger::WaitUntil bellWait = {});

    // Returns at once: the bells it asks for ring on their own thread.
    void Show(const StationEvent& event, const StationCounts& counts);
    // Lets the bells asked for ring, and takes the status line away, leaving the terminal as it
    // was before the first.
    void Finish();

  private:
    void ClearStatus();
    void RingBell();

    std::ostream& out_;
    std::ostream* terminal_;
    bool inPlace_;
    std::size_t statusShown_ = 0;  // the columns the status line takes, 0 while none is shown
    std::mutex terminalMutex_;     // the bells' thread writes to the terminal too
    BellRinger bells_;             // last: its thread ends before what it writes to goes
};

}  // namespace lirandol::cli
