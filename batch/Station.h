// SPDX-License-Identifier: GPL-3.0-or-later
// Station mode (program --watch): what happens to each port as adapters come and go.
//
// Each port that appears, and each one there at the start, is armed; an armed port is probed,
// and where an acceptor answers it is programmed at once. After that the port is left alone
// until it vanishes and appears again, or until Rearm (the user pressed Enter: built-in ports
// never vanish). With a count, no more work is started than that many acceptors need, and the
// station is done once that many are programmed.
//
// This class only decides; the loop that runs it does the probing and programming on the ports'
// workers and tells it what came of them. Not thread-safe: the loop calls it from one thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/Batch.h"
#include "batch/PortFailure.h"

namespace lirandol {

struct StationEvent {
    enum class Kind {
        Plugged,      // the port appeared (or was there at the start)
        Probing,      // its search has begun
        Silent,       // no acceptor answered
        Programming,  // an acceptor answered; its run has begun
        Programmed,   // the run ended well
        Failed,       // the probe or the run ended with an error
        Interrupted,  // the run was stopped between two frames (Ctrl+C)
        Unplugged,    // the port vanished (also one gone before its probe could open it)
    };
    Kind kind;
    std::string port;
    PortFailure failure;  // Failed: what ended the probe or the run
    double seconds = 0;   // after a run: how long it took
    int frames = 0;       // after a run: frames written (Interrupted: how far it got)
    bool alarm = false;   // worth the failure signal: a failure, or silence on a port just plugged
    bool ranRun = false;  // Programmed, Interrupted, or Failed in a run (not in a probe)
    int replies = 0;      // after a run: frames after which the acceptor answered

    bool operator==(const StationEvent&) const = default;
};

struct StationCounts {
    int programmed = 0;
    int failed = 0;
    int busy = 0;  // probes and runs going on
};

class Station {
  public:
    // `count`: stop after this many acceptors are programmed; none: run until Stop.
    explicit Station(std::optional<int> count);

    // The ports there at the start: armed, but a silence on them is no alarm.
    void Start(const std::vector<std::string>& ports);
    void Plugged(const std::string& port);
    void Unplugged(const std::string& port);
    // Arms again every port that is present and idle.
    void Rearm();
    // Starts no more work (Ctrl+C); the work going on is let finish.
    void Stop();

    // The ports whose probe should start now; each is busy from here on.
    std::vector<std::string> TakeWork();
    // The probe of a busy port ended: an acceptor answered (its run starts now), none did, or
    // it failed with its failure.
    void ProbeEnded(const ProbeOutcome& probe);
    // The run of a busy port ended: programmed, stopped (between two frames or before the
    // first) or failed, after so many frames, so many of which the acceptor answered.
    void RunEnded(const RunOutcome& run);
    // The probe of a busy port found it gone before it could be opened (a flaky plug, a hub
    // reset): no failure, the port is taken as unplugged.
    void ProbeGone(const std::string& port);
    // The work of a busy port ended without an outcome, to be tried again (Retry) later: a port
    // still held by the service that grabs a new adapter, no thread to spare for it.
    void WorkDeferred(const std::string& port);
    // Arms a deferred port again, when it is still there and idle.
    void Retry(const std::string& port);

    // Whether the station is through: stopped, or the count reached, and no work going on.
    bool Done() const;
    StationCounts Counts() const { return counts_; }
    // The events since the last call, in order.
    std::vector<StationEvent> TakeEvents();

  private:
    enum class Phase { Armed, Busy, Idle };
    struct Port {
        std::string name;
        Phase phase = Phase::Armed;
        bool present = true;
        bool plugged = false;    // appeared during the watch, not at its start
        bool replugged = false;  // vanished and came back while busy: armed once work ends
    };

    Port* Find(const std::string& name);
    void Add(const std::string& name, bool plugged);
    void WorkEnded(Port& port);
    bool CountReached() const;
    void Emit(StationEvent event);

    std::optional<int> count_;
    bool stopped_ = false;
    std::vector<Port> ports_;  // in the order they came
    StationCounts counts_;
    std::vector<StationEvent> events_;
};

}  // namespace lirandol
