// SPDX-License-Identifier: GPL-3.0-or-later
// How station mode shows its events: one line per event on standard output, a bell on a
// terminal for each acceptor programmed and three for each failure, and on a terminal a status
// line under the events with the counts so far; or, with --json, one object per event.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "batch/Batch.h"
#include "batch/Station.h"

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
    // by writing spaces over it where it cannot.
    StationConsole(std::ostream& out, std::ostream* terminal, bool inPlace = true);

    void Show(const StationEvent& event, const StationCounts& counts);
    // Takes the status line away, leaving the terminal as it was before the first.
    void Finish();

  private:
    void ClearStatus();

    std::ostream& out_;
    std::ostream* terminal_;
    bool inPlace_;
    std::size_t statusShown_ = 0;  // the columns the status line takes, 0 while none is shown
};

}  // namespace lirandol::cli
