// SPDX-License-Identifier: GPL-3.0-or-later
// Many acceptors at once: every port probed at the same time, then every acceptor found programmed
// at the same time, each with a port object of its own on a thread of its own, so that nothing is
// shared between acceptors on the path of a frame.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands/PortTrouble.h"
#include "link/BusyCheckRound.h"
#include "operations/StopToken.h"

namespace lirandol::cli {

// Starts the thread of one port's worker, or raises std::system_error as std::thread does when
// the system gives none. Empty: std::thread itself; tests refuse chosen ones.
using WorkerStarter = std::function<std::thread(std::function<void()> work)>;

struct ProbeOutcome {
    std::string port;
    bool found = false;
    std::string error;  // as DescribeError gives it, with its full stop; empty when none
    PortTrouble trouble = PortTrouble::None;
};

// Probes every port at once, each for the one-second probe of a search; a stop cuts the probes'
// waits short. A port whose thread cannot be started gets that as its error. Results in list
// order, once every port is closed again.
std::vector<ProbeOutcome> ProbeAll(const std::vector<std::string>& ports,
                                   const StopToken* stop = nullptr,
                                   const WorkerStarter& start = {});

struct RunOutcome {
    enum class State {
        Programmed,
        Interrupted,  // stopped between two frames, with framesWritten of them written
        NotReached,   // stopped before the first frame
        Failed,       // an error ended it (or its thread could not be started)
    };
    std::string port;
    State state = State::NotReached;
    std::size_t framesWritten = 0;
    std::string error;  // for Failed, as DescribeError gives it
    double seconds = 0;
    PortTrouble trouble = PortTrouble::None;  // for Failed
};

// One port's probe, on the calling thread, with a port object of its own; with `round`, its open
// shares that round's one look at what other programs hold.
ProbeOutcome ProbeOnThisThread(const std::string& port, const StopToken* stop = nullptr,
                               const std::shared_ptr<BusyCheckRound>& round = nullptr);

// One acceptor's run, on the calling thread, with a port object of its own.
RunOutcome ProgramOnThisThread(const std::string& port, const StopToken* stop = nullptr);

// Called on a worker's thread as its run ends, with its outcome (the journal's record is written
// then, not when every run has ended).
using RunEnded = std::function<void(const RunOutcome&)>;

// Programs every port at once with the run of one acceptor; a stop ends each run before its next
// frame. With `progress` set, one progress line per port is drawn there and redrawn while the
// runs go on. Results in list order, once every port is closed again.
std::vector<RunOutcome> ProgramAll(const std::vector<std::string>& ports, std::ostream* progress,
                                   const StopToken* stop = nullptr, const WorkerStarter& start = {},
                                   const RunEnded& ended = {});

// The closing table: port, duration, result.
void PrintRunTable(std::ostream& out, const std::vector<RunOutcome>& outcomes);

// How much of the image an interrupted run wrote: "записано 85 из 187 кадров".
std::string FramesWrittenText(std::size_t framesWritten);

// An interrupted run's result: "Прошивка прервана: записано 85 из 187 кадров".
std::string InterruptedText(std::size_t framesWritten);

}  // namespace lirandol::cli
