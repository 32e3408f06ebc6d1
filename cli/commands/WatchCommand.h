// SPDX-License-Identifier: GPL-3.0-or-later
// program --watch: station mode from the command line. The ports to watch (the installed ones,
// those of --ports, or a simulated bench's), the events shown as lines or --json objects, each
// attempt in the journal, and the exit status.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/StationLoop.h"
#include "batch/StationWork.h"

namespace lirandol::cli {

class JournalRows;
class JournalSink;
class StatusLights;

struct WatchOptions {
    std::vector<std::string> ports;  // only these; empty: every serial port
    bool simulate = false;           // a bench of virtual acceptors instead
    std::optional<int> count;        // end after this many programmed
    bool json = false;
    JournalRows* journal = nullptr;
    // The exit status a signal that ended the station stands for, 0 when none came.
    std::function<int()> stopStatus;
    StatusLights* lights = nullptr;  // the board's status lights, none when null
};

struct WatchStreams {
    std::ostream& out;                // the event lines, or the --json objects
    std::ostream& err;                // errors
    std::ostream* terminal;           // bells and the status line; null when standard error is none
    bool terminalMovesCursor = true;  // the status line is erased, not written over with spaces
};

// Each station attempt's journal record, for every front end that runs the station: the record
// of each Programmed, Failed or Interrupted event.
void RecordInJournal(JournalSink& journal, const StationEvent& event);

// Runs the station until `control` is asked to stop or the count is reached. Returns the exit
// status, which the --json summary also holds: 0 when it ended, 128 + the signal's number when
// one ended it, 3 when the ports could not be watched, 2 when a journal record could not be
// written (the station went on, the user was told at once). `work` makes the station's work,
// which tells each run's progress to what it is given.
int RunWatch(const WatchOptions& options, const std::function<StationWork(PortRunProgress)>& work,
             StationControl& control, const WatchStreams& streams);

}  // namespace lirandol::cli
