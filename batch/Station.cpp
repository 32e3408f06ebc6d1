// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/Station.h"

#include <algorithm>
#include <utility>

namespace lirandol {

using Kind = StationEvent::Kind;

namespace {

// Builds an event with the remaining numbers at zero and both flags false; callers set what
// applies afterwards.
StationEvent Event(Kind kind, const std::string& port, PortFailure failure = {}) {
    StationEvent event{kind, port, std::move(failure), 0, 0, false, false};
    return event;
}

}  // namespace

// With no count, CountReached is always false, so only Stop can make the station Done.
Station::Station(std::optional<int> count) : count_(count) {}

Station::Port* Station::Find(const std::string& name) {
    auto it = std::find_if(ports_.begin(), ports_.end(),
                           [&](const Port& port) { return port.name == name; });
    return it == ports_.end() ? nullptr : &*it;
}

void Station::Emit(StationEvent event) {
    events_.push_back(std::move(event));
}

// A known port that is not present can only be a busy one, since Unplugged keeps only busy ports.
// Marking it replugged makes WorkEnded arm it at once for the new acceptor.
void Station::Add(const std::string& name, bool plugged) {
    Port* port = Find(name);
    if (port != nullptr && port->present) {
        return;  // told twice
    }
    Emit(Event(Kind::Plugged, name));
    if (port == nullptr) {
        ports_.push_back({name, Phase::Armed, true, plugged, false});
        return;
    }
    // Still busy with the acceptor that was pulled out: the new one's turn comes after.
    port->present = true;
    port->plugged = plugged;
    port->replugged = true;
}

// Ports given at start count as not plugged, so a silent probe on them raises no alarm.
void Station::Start(const std::vector<std::string>& ports) {
    for (const std::string& name : ports) {
        Add(name, false);
    }
}

void Station::Plugged(const std::string& port) {
    Add(port, true);
}

void Station::Unplugged(const std::string& name) {
    Port* port = Find(name);
    if (port == nullptr || !port->present) {
        return;
    }
    Emit(Event(Kind::Unplugged, name));
    if (port->phase == Phase::Busy) {
        port->present = false;  // its work ends on its own, with the error the port gives
        port->replugged = false;
        return;
    }
    std::erase_if(ports_, [&](const Port& p) { return p.name == name; });
}

void Station::Rearm() {
    for (Port& port : ports_) {
        if (port.present && port.phase == Phase::Idle) {
            port.phase = Phase::Armed;
        }
    }
}

void Station::Stop() {
    stopped_ = true;
}

bool Station::CountReached() const {
    return count_ && counts_.programmed >= *count_;
}

// Example: count 5, programmed 3, busy 2 gives 5 >= 5, so no further port is taken. Once stopped,
// every port is skipped and the list is empty.
std::vector<std::string> Station::TakeWork() {
    std::vector<std::string> work;
    for (Port& port : ports_) {
        if (stopped_ || port.phase != Phase::Armed) {
            continue;
        }
        // Never more acceptors under way than the count still wants.
        if (count_ && counts_.programmed + counts_.busy >= *count_) {
            break;
        }
        port.phase = Phase::Busy;
        ++counts_.busy;
        Emit(Event(Kind::Probing, port.name));
        work.push_back(port.name);
    }
    return work;
}

// Called only for a busy port; after the erase the reference dangles, so nothing may touch it. A
// port not replugged goes Idle and waits for Rearm or Retry.
void Station::WorkEnded(Port& port) {
    --counts_.busy;
    if (!port.present) {
        const std::string name = port.name;
        std::erase_if(ports_, [&](const Port& p) { return p.name == name; });
        return;
    }
    port.phase = port.replugged ? Phase::Armed : Phase::Idle;
    port.replugged = false;
}

// A probe that found the acceptor keeps the port Busy: its RunEnded ends the work. A silent probe
// alarms only for a port plugged during the session and still present.
void Station::ProbeEnded(const ProbeOutcome& probe) {
    Port* port = Find(probe.port);
    if (port == nullptr || port->phase != Phase::Busy) {
        return;
    }
    if (probe.found) {
        Emit(Event(Kind::Programming, probe.port));
        return;
    }
    if (!probe.failure) {
        StationEvent silent = Event(Kind::Silent, probe.port);
        silent.alarm = port->plugged && port->present;
        Emit(std::move(silent));
    } else {
        ++counts_.failed;
        StationEvent failed = Event(Kind::Failed, probe.port, probe.failure);
        failed.alarm = true;
        Emit(std::move(failed));
    }
    WorkEnded(*port);
}

// Both stopped states map to Interrupted; interrupted and failed runs alike raise the failed count
// and an alarm.
void Station::RunEnded(const RunOutcome& run) {
    Port* port = Find(run.port);
    if (port == nullptr || port->phase != Phase::Busy) {
        return;
    }
    const bool programmed = run.state == RunOutcome::State::Programmed;
    const Kind kind = programmed                ? Kind::Programmed
                      : StoppedState(run.state) ? Kind::Interrupted
                                                : Kind::Failed;
    StationEvent event{kind, run.port, run.failure, run.seconds,
                       static_cast<int>(run.framesWritten)};
    event.alarm = !programmed;
    event.ranRun = true;
    event.replies = static_cast<int>(run.replies);
    if (programmed) {
        ++counts_.programmed;
    } else {
        ++counts_.failed;
    }
    Emit(std::move(event));
    WorkEnded(*port);
}

void Station::ProbeGone(const std::string& name) {
    Port* port = Find(name);
    if (port == nullptr || port->phase != Phase::Busy) {
        return;
    }
    // Told once: not again when the watch sees it go, nor when it went and came back already.
    if (port->present && !port->replugged) {
        Emit(Event(Kind::Unplugged, name));
        port->present = false;
    }
    WorkEnded(*port);
}

// Ends the busy phase with no event and no count, leaving the port Idle (or Armed if replugged)
// until Retry.
void Station::WorkDeferred(const std::string& name) {
    Port* port = Find(name);
    if (port != nullptr && port->phase == Phase::Busy) {
        WorkEnded(*port);
    }
}

void Station::Retry(const std::string& name) {
    Port* port = Find(name);
    if (port != nullptr && port->present && port->phase == Phase::Idle) {
        port->phase = Phase::Armed;
    }
}

// Done also needs every busy port's work to have ended, so late outcomes are still received.
bool Station::Done() const {
    return (stopped_ || CountReached()) && counts_.busy == 0;
}

// Events come out in the order they were emitted, and the list starts empty again.
std::vector<StationEvent> Station::TakeEvents() {
    return std::exchange(events_, {});
}

}  // namespace lirandol
