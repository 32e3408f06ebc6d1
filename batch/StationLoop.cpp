// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/StationLoop.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <variant>

namespace lirandol {

namespace {

// The loop waits for the watcher's sign, a report or a request, each of which wakes it, or for
// the next port due to be tried again; with none due, this long.
constexpr std::chrono::milliseconds kLongestWait{std::chrono::hours(1)};

struct ProbeDone {
    std::string port;
    StationProbe probe;
};
struct RunDone {
    std::string port;
    StationRun run;
};
struct AttemptDone {
    std::string port;
};
using Report = std::variant<ProbeDone, RunDone, AttemptDone>;

// What the workers tell the loop; each report wakes it, in the watcher's wait or in WaitForAny.
class Reports {
  public:
    explicit Reports(PortWatcher& watcher) : watcher_(watcher) {}
    void Post(Report report) {
        {
            std::lock_guard lock(mutex_);
            reports_.push_back(std::move(report));
            posted_.notify_one();
        }
        watcher_.Wake();
    }
    std::deque<Report> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(reports_, {});
    }
    // Waits until a report is there (for when the watcher can no longer be waited on).
    void WaitForAny() {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [this] { return !reports_.empty(); });
    }

  private:
    PortWatcher& watcher_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Report> reports_;
};

}  // namespace

void StationControl::Wake() {
    if (watcher_ != nullptr) {
        watcher_->Wake();
    }
}

void StationControl::RequestStop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    Wake();
}

void StationControl::RequestRearm() {
    std::lock_guard lock(mutex_);
    rearm_ = true;
    Wake();
}

void StationControl::Attach(PortWatcher* watcher) {
    std::lock_guard lock(mutex_);
    watcher_ = watcher;
}

bool StationControl::TakeStop() {
    std::lock_guard lock(mutex_);
    return stop_;  // a stop stays asked for
}

bool StationControl::TakeRearm() {
    std::lock_guard lock(mutex_);
    return std::exchange(rearm_, false);
}

namespace {

using Clock = std::chrono::steady_clock;

// What the loop keeps of the ports beside the Station: when each plugged one appeared, which are
// to be tried again and when, and whose missing thread has been told already.
class Retries {
  public:
    explicit Retries(const StationRetries& times) : times_(times) {}

    void Appeared(const std::string& port) { appeared_[port] = Clock::now(); }
    void Gone(const std::string& port) {
        appeared_.erase(port);
        due_.erase(port);
        noThreadTold_.erase(port);
    }

    // How the ended work of `port` is to be taken: told as its outcome, or tried again unsaid.
    // A missing thread is told the first time only, and tried again either way.
    bool Tell(const std::string& port, PortTrouble trouble) {
        const Clock::time_point now = Clock::now();
        if (trouble == PortTrouble::NoThread) {
            due_[port] = now + times_.every;
            return noThreadTold_.insert(port).second;
        }
        noThreadTold_.erase(port);
        if (trouble == PortTrouble::Busy) {
            const auto appeared = appeared_.find(port);
            if (appeared != appeared_.end() && now - appeared->second < times_.busyAfterPlugging) {
                due_[port] = now + times_.every;
                return false;
            }
        }
        return true;
    }

    // The ports whose time to be tried again has come.
    std::vector<std::string> TakeDue() {
        std::vector<std::string> ports;
        const Clock::time_point now = Clock::now();
        for (auto it = due_.begin(); it != due_.end();) {
            if (it->second <= now) {
                ports.push_back(it->first);
                it = due_.erase(it);
            } else {
                ++it;
            }
        }
        return ports;
    }

    // How long the loop may wait before the next port is due.
    std::chrono::milliseconds Wait(std::chrono::milliseconds longest) const {
        const Clock::time_point now = Clock::now();
        for (const auto& [port, due] : due_) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now);
            longest = std::clamp(left, std::chrono::milliseconds(0), longest);
        }
        return longest;
    }

  private:
    StationRetries times_;
    std::map<std::string, Clock::time_point> appeared_;
    std::map<std::string, Clock::time_point> due_;
    std::set<std::string> noThreadTold_;
};

}  // namespace

StationCounts RunStation(
    PortWatcher& watcher, const StationWork& work,
    const std::function<void(const StationEvent&, const StationCounts&)>& report,
    StationControl& control, std::optional<int> count, const StationRetries& retryTimes,
    const WorkerStarter& start) {
    Station station(count);
    Reports reports(watcher);
    Retries retries(retryTimes);
    int attempts = 0;                     // posted to a worker and not yet done
    std::map<std::string, int> underWay;  // the same per port
    // After `reports`, so that every worker has ended before the reports go.
    PortWorkers workers(start);
    control.Attach(&watcher);

    auto tell = [&] {
        for (const StationEvent& event : station.TakeEvents()) {
            report(event, station.Counts());
        }
    };
    // Once the system has had no thread to spare (a limit on the user's threads), the workers
    // with nothing under way give theirs back at once, and from then on each worker gives its
    // thread back as its attempt ends, as there may be more ports than threads: the ones tried
    // again get new workers then.
    bool threadsScarce = false;
    auto retireIdle = [&] {
        threadsScarce = true;
        return workers.RetireIf([&](const std::string& port) { return underWay.count(port) == 0; });
    };
    auto worker = [&](const std::string& port) -> PortWorker& {
        try {
            return workers.Of(port);
        } catch (const WorkerNotStarted&) {
            if (retireIdle() == 0) {
                throw;
            }
            return workers.Of(port);
        }
    };
    auto startWork = [&] {
        for (const std::string& port : station.TakeWork()) {
            try {
                worker(port).Post([&work, &reports, port] {
                    const StationProbe probe = work.probe(port);
                    reports.Post(ProbeDone{port, probe});
                    if (probe.found) {
                        reports.Post(RunDone{port, work.program(port)});
                    }
                    reports.Post(AttemptDone{port});
                });
                ++attempts;
                ++underWay[port];
            } catch (const WorkerNotStarted&) {
                // No thread to spare (a limit on the user's processes): that port's error, as
                // with --all; the others go on, and it is tried again.
                reports.Post(ProbeDone{port, {false, PortFailure(std::current_exception())}});
            }
        }
    };
    auto probeEnded = [&](const std::string& port, const StationProbe& probe) {
        const PortTrouble trouble = probe.failure.Trouble();
        if (trouble == PortTrouble::NoThread) {
            retireIdle();  // for the port's event thread when it is tried again
        }
        if (trouble == PortTrouble::Gone) {
            retries.Gone(port);
            station.ProbeGone(port);
        } else if (retries.Tell(port, trouble)) {
            station.ProbeEnded(port, probe.found, probe.failure);
        } else {
            station.WorkDeferred(port);
        }
    };
    auto runEnded = [&](const std::string& port, const StationRun& run) {
        const PortTrouble trouble = run.failure.Trouble();
        if (trouble == PortTrouble::NoThread) {
            retireIdle();
        }
        if (trouble == PortTrouble::NoThread && !retries.Tell(port, trouble)) {
            station.WorkDeferred(port);
            return;
        }
        station.RunEnded(port, run.programmed, run.failure, run.seconds, run.frames,
                         run.interrupted, run.replies);
    };
    // A port gone for good takes its worker's thread with it, once that has nothing to do; so
    // does every port once threads are scarce.
    auto retireIfDone = [&](const std::string& port) {
        const std::vector<std::string>& present = watcher.Present();
        if (underWay.count(port) == 0 &&
            (threadsScarce || std::find(present.begin(), present.end(), port) == present.end())) {
            workers.Retire(port);
        }
    };
    auto takeReports = [&] {
        for (Report& posted : reports.Take()) {
            if (auto* probe = std::get_if<ProbeDone>(&posted)) {
                probeEnded(probe->port, probe->probe);
            } else if (auto* run = std::get_if<RunDone>(&posted)) {
                runEnded(run->port, run->run);
            } else {
                --attempts;
                const std::string& port = std::get<AttemptDone>(posted).port;
                if (--underWay[port] == 0) {
                    underWay.erase(port);
                    retireIfDone(port);
                }
            }
        }
    };

    std::exception_ptr failure;
    try {
        station.Start(watcher.Present());
        for (;;) {
            if (control.TakeStop()) {
                station.Stop();
            }
            if (control.TakeRearm()) {
                station.Rearm();
            }
            for (const std::string& port : retries.TakeDue()) {
                station.Retry(port);
            }
            startWork();
            tell();
            if (station.Done() && attempts == 0) {
                break;
            }
            for (const PortEvent& event : watcher.WaitForChanges(retries.Wait(kLongestWait))) {
                if (event.kind == PortEvent::Kind::Appeared) {
                    retries.Appeared(event.port);
                    station.Plugged(event.port);
                } else {
                    retries.Gone(event.port);
                    station.Unplugged(event.port);
                    retireIfDone(event.port);
                }
            }
            takeReports();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    control.Attach(nullptr);
    if (failure) {
        // The watch failed: let the work going on end (a run cut off would leave an acceptor
        // half written), tell how it ended, then raise.
        station.Stop();
        while (attempts > 0) {
            reports.WaitForAny();
            takeReports();
        }
        tell();
        std::rethrow_exception(failure);
    }
    return station.Counts();
}

}  // namespace lirandol
