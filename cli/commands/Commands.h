// SPDX-License-Identifier: GPL-3.0-or-later
// `find` and `program`, as the command line runs them: the search (one port after another, or
// every port at once), the run, their reports on standard output and error, and the exit status.
#pragma once

#include <atomic>
#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "operations/StopToken.h"

namespace lirandol::cli {

class Journal;
class JsonLines;
class Simulation;

struct ActionOptions {
    std::vector<std::string> ports;  // the ports to search, in order; empty: the installed ones
    std::string port;                // `program`: this port, once its acceptor has answered
    bool noProbe = false;            // `program --port`: written without waiting for an answer
    bool trace = false;
    bool all = false;            // every port at once
    Journal* journal = nullptr;  // `program`: a record of each run, when given
    // --all: how long each port's open may wait for the system.
    std::chrono::milliseconds openTimeout{5000};
};

// What stops an action early: the token the search and the run look at, and the signal that set
// it, for the exit status.
class Interruption {
  public:
    // Any thread: the first call counts.
    void Stop(int signal) noexcept;
    const StopToken& Token() const { return token_; }
    bool Requested() const { return token_.Requested(); }
    // 128 + the signal's number.
    int ExitStatus() const;

  private:
    StopToken token_;
    std::atomic<int> signal_{0};
};

struct Streams {
    std::ostream& out;           // results: the label's texts, the ports found, the table
    std::ostream& err;           // errors, interruptions, progress
    bool progressOnErr = false;  // standard error is a terminal: progress lines are drawn there
    bool redrawOnErr = false;    // and moves its cursor: --all's lines are redrawn in place
    JsonLines* json = nullptr;   // --json: the objects go here, and `out` is standard error too
};

// `find` (program false) or `program`. With `simulation`, its acceptors' ports are searched and,
// after a run, their memories are checked against the image. Returns the exit status.
int RunFindOrProgram(const ActionOptions& options, bool program, Simulation* simulation,
                     const Interruption& interruption, const Streams& streams);

}  // namespace lirandol::cli
