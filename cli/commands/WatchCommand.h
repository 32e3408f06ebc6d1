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

namespace lirandol::cli {

class JournalRows;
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
    std::ostream& out;       // the event lines, or the --json objects
    std::ostream& err;       // errors
    std::ostream* terminal;  // bells and the status line; null when standard error is none
};

// Runs the station until `control` is asked to stop or the count is reached. Returns the exit
// status, which the --json summary also holds: 0 when it ended, 128 + the signal's number when
// one ended it, 3 when the ports could not be watched, 2 when a journal record could not be
// written (the station went on, the user was told at once).
int RunWatch(const WatchOptions& options, const StationWork& work, StationControl& control,
             const WatchStreams& streams);

}  // namespace lirandol::cli
