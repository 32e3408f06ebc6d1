// SPDX-License-Identifier: GPL-3.0-or-later
// The loop of station mode: it follows the ports a watcher tells, gives the Station its say, and
// runs each attempt it starts (a probe, and a run where an acceptor answered) on the worker of
// that port (batch/PortWorker.h), so that several acceptors are programmed at once and a slow one
// holds up no other. The loop waits on the watcher, which every worker's report and every
// request wakes: it never polls.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "batch/Batch.h"
#include "batch/PortWorker.h"
#include "batch/Station.h"
#include "link/PortWatcher.h"

namespace lirandol {

// When a port whose work found no thread, or a port just plugged in and found busy, is tried
// again.
struct StationRetries {
    std::chrono::milliseconds every{1000};
    // A port busy this soon after it appeared is probed again rather than failed: the services
    // that look at every new serial adapter (ModemManager) hold it for a few seconds.
    std::chrono::milliseconds busyAfterPlugging{10000};
};

// How the work is done; each is called on the port's worker thread, for one port, and must not
// throw. The outcomes are those of --all; the loop names them for the port it asked about.
struct StationWork {
    std::function<ProbeOutcome(const std::string& port)> probe;
    std::function<RunOutcome(const std::string& port)> program;
};

// What the user asks of a running station from other threads: stop (Ctrl+C), arm every idle port
// again (Enter). Each wakes the loop at once. Safe to call at any time, before the loop starts
// and after it ended too.
class StationControl {
  public:
    void RequestStop();
    void RequestRearm();

    // For the loop: the watcher to wake (null when the loop ends), and what was asked since the
    // last look.
    void Attach(PortWatcher* watcher);
    // Whether a stop has been asked for; once asked, it stays asked.
    bool StopRequested();
    // Whether a rearm has been asked for since the last call.
    bool TakeRearm();

  private:
    void Wake();

    std::mutex mutex_;
    PortWatcher* watcher_ = nullptr;
    bool stop_ = false;
    bool rearm_ = false;
};

// Gets each station event with the counts after it.
using StationReporter = std::function<void(const StationEvent&, const StationCounts&)>;

// Runs the station over `watcher`'s ports until it is done (`count` acceptors programmed, or a
// stop asked for and the work going on ended). `report` gets every event, on the calling thread,
// with the counts after it. Returns the counts at the end. Raises what the watcher raises, after
// the work going on has ended.
//
// Each port's worker is started (through `start`) with its first attempt and serves every later
// one. A port whose worker finds no thread has that as its error, told once, and is tried again
// every `retries.every` until a worker starts; a port that is gone before its probe could open
// it is unplugged, no failure.
StationCounts RunStation(PortWatcher& watcher, const StationWork& work,
                         const StationReporter& report, StationControl& control,
                         std::optional<int> count, const StationRetries& retries = {},
                         const WorkerStarter& start = {});

}  // namespace lirandol
