// SPDX-License-Identifier: GPL-3.0-or-later
// Many acceptors at once: every port probed at the same time, then every acceptor found programmed
// at the same time, each by the worker of its port (batch/PortWorker.h), so that nothing is shared
// between acceptors on the path of a frame.
//
// No drawing and no words here: what happens reaches the front end through a BatchObserver, on
// the thread that called ProbeAll or ProgramAll, and the outcomes carry their errors as objects
// (PortFailure) for the front end to word.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "batch/PortFailure.h"
#include "batch/PortWorker.h"
#include "link/BusyCheckRound.h"
#include "operations/ProgrammingRun.h"
#include "operations/StopToken.h"

namespace lirandol {

struct ProbeOutcome {
    std::string port;
    bool found = false;
    PortFailure failure;  // what ended the probe with an error; none when it ended without one
};

struct RunOutcome {
    enum class State {
        Programmed,
        Interrupted,  // stopped between two frames, with framesWritten of them written
        NotReached,   // stopped before the first frame
        Failed,       // an error ended it (or its worker could not be started)
    };
    std::string port;
    State state = State::NotReached;
    std::size_t framesWritten = 0;
    std::size_t replies = 0;  // frames after which any byte came back
    PortFailure failure;      // for Failed
    double seconds = 0;
};

// How a run that returned ended: programmed, or stopped before or after its first frame.
RunOutcome::State StateOf(const RunResult& result);

// Whether a stop ended the run (before its first frame or between two).
bool StoppedState(RunOutcome::State state);

// What a bench's front end is told, all on the thread that called ProbeAll or ProgramAll, each
// port's in this order: Probing, Probed; Programming, Progress (as often as frames go, the latest
// count once when several come before the front end is told), RunEnded. A port whose worker
// could not be started is told its Probed or RunEnded alone.
class BatchObserver {
  public:
    virtual ~BatchObserver() = default;
    virtual void Probing(const std::string& /*port*/) {}
    virtual void Probed(const ProbeOutcome& /*outcome*/) {}
    virtual void Programming(const std::string& /*port*/) {}
    // `sent` of `total` frames the line has taken.
    virtual void Progress(const std::string& /*port*/, std::size_t /*sent*/,
                          std::size_t /*total*/) {}
    virtual void RunEnded(const RunOutcome& /*outcome*/) {}
};

// How long each port's open waits for the system, by default, before the port counts as not
// opened in time (a Bluetooth port looking for its device can hold the open up for 30 s).
inline constexpr std::chrono::milliseconds kDefaultOpenTimeout{5000};

// One port's probe, on the calling thread, with a port object of its own; with `round`, its open
// shares that round's one look at what other programs hold. An open that takes longer than
// `openTimeout` fails with OpenTimedOut.
ProbeOutcome ProbeOnThisThread(const std::string& port, const StopToken* stop = nullptr,
                               const std::shared_ptr<BusyCheckRound>& round = nullptr,
                               std::chrono::milliseconds openTimeout = kDefaultOpenTimeout);

// Called on the run's thread with the frames the line has taken so far.
using RunProgress = std::function<void(std::size_t sent)>;

// One acceptor's run, on the calling thread, with a port object of its own.
RunOutcome ProgramOnThisThread(const std::string& port, const StopToken* stop = nullptr,
                               const std::shared_ptr<BusyCheckRound>& round = nullptr,
                               const RunProgress& progress = {},
                               std::chrono::milliseconds openTimeout = kDefaultOpenTimeout);

// Probes every port at once, each for the one-second probe of a search, each by its worker in
// `workers` (a bench of its own when null); a stop cuts the probes' waits short. When the system
// gives fewer threads than the ports need, the ports are probed in waves: a port whose worker or
// event thread found no thread is probed again once the wave before has given its threads back
// (and told Probing again), and it has that as its failure only when a wave got no port through.
// Results in list order, once every port is closed again.
std::vector<ProbeOutcome> ProbeAll(const std::vector<std::string>& ports,
                                   const StopToken* stop = nullptr,
                                   BatchObserver* observer = nullptr,
                                   PortWorkers* workers = nullptr,
                                   std::chrono::milliseconds openTimeout = kDefaultOpenTimeout);

// Programs every port at once with the run of one acceptor, each by its worker in `workers` (the
// same that probed it, when given, unless waves gave it back); a stop ends each run before its
// next frame. In waves as ProbeAll, when threads are scarce. Results in list order, once every
// port is closed again.
std::vector<RunOutcome> ProgramAll(const std::vector<std::string>& ports,
                                   const StopToken* stop = nullptr,
                                   BatchObserver* observer = nullptr,
                                   PortWorkers* workers = nullptr,
                                   std::chrono::milliseconds openTimeout = kDefaultOpenTimeout);

}  // namespace lirandol
