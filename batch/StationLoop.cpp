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

// What a worker tells of an attempt, in this order: its probe's outcome, its run's where an
// acceptor answered, and that it is done. The outcomes are named for the station's port.
struct AttemptDone {
    std::string port;
};
using AttemptReport = std::variant<ProbeOutcome, RunOutcome, AttemptDone>;

// What the workers tell the loop; each report wakes it, in the watcher's wait or in WaitForAny.
class AttemptReports {
  public:
    explicit AttemptReports(PortWatcher& watcher) : watcher_(watcher) {}
    void Post(AttemptReport report) {
        {
            std::lock_guard lock(mutex_);
            reports_.push_back(std::move(report));
            posted_.notify_one();
        }
        watcher_.Wake();
    }
    std::deque<AttemptReport> Take() {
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
    std::deque<AttemptReport> reports_;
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

bool StationControl::StopRequested() {
    std::lock_guard lock(mutex_);
    return stop_;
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

    enum class Outcome { Told, Unsaid };
    // Schedules another try of `port`, whose work ended with `trouble`, where that calls for one
    // (no thread to spare; busy just after the port appeared), and says whether the outcome of
    // that work is told: a missing thread the first time only, a port busy early never.
    Outcome PlanRetry(const std::string& port, PortTrouble trouble) {
        const Clock::time_point now = Clock::now();
        if (trouble == PortTrouble::NoThread) {
            due_[port] = now + times_.every;
            return noThreadTold_.insert(port).second ? Outcome::Told : Outcome::Unsaid;
        }
        noThreadTold_.erase(port);
        if (trouble == PortTrouble::Busy) {
            const auto appeared = appeared_.find(port);
            if (appeared != appeared_.end() && now - appeared->second < times_.busyAfterPlugging) {
                due_[port] = now + times_.every;
                return Outcome::Unsaid;
            }
        }
        return Outcome::Told;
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

// One run of the station: the Station's decisions carried out on the ports' workers, on the
// thread that runs it.
class StationLoop {
  public:
    StationLoop(PortWatcher& watcher, const StationWork& work, const StationReporter& report,
                StationControl& control, std::optional<int> count, const StationRetries& retryTimes,
                const WorkerStarter& start)
        : watcher_(watcher),
          work_(work),
          report_(report),
          control_(control),
          station_(count),
          reports_(watcher),
          retries_(retryTimes),
          workers_(start) {}

    StationCounts Run() {
        control_.Attach(&watcher_);
        std::exception_ptr failure;
        try {
            Loop();
        } catch (...) {
            failure = std::current_exception();
        }
        control_.Attach(nullptr);
        if (failure) {
            // The watch failed: let the work going on end (a run cut off would leave an
            // acceptor half written), tell how it ended, then raise.
            station_.Stop();
            while (attemptsUnderWay_ > 0) {
                reports_.WaitForAny();
                TakeReports();
            }
            TellEvents();
            std::rethrow_exception(failure);
        }
        return station_.Counts();
    }

  private:
    void Loop() {
        station_.Start(watcher_.Present());
        for (;;) {
            if (control_.StopRequested()) {
                station_.Stop();
            }
            if (control_.TakeRearm()) {
                station_.Rearm();
            }
            for (const std::string& port : retries_.TakeDue()) {
                station_.Retry(port);
            }
            StartWork();
            TellEvents();
            if (station_.Done() && attemptsUnderWay_ == 0) {
                return;
            }
            TakeWatchEvents(watcher_.WaitForChanges(retries_.Wait(kLongestWait)));
            TakeReports();
        }
    }

    void TellEvents() {
        for (const StationEvent& event : station_.TakeEvents()) {
            report_(event, station_.Counts());
        }
    }

    void TakeWatchEvents(const std::vector<PortEvent>& events) {
        for (const PortEvent& event : events) {
            if (event.kind == PortEvent::Kind::Appeared) {
                retries_.Appeared(event.port);
                station_.Plugged(event.port);
            } else {
                retries_.Gone(event.port);
                station_.Unplugged(event.port);
                RetireIfDone(event.port);
            }
        }
    }

    // Once the system has had no thread to spare (a limit on the user's threads), the workers
    // with nothing under way give theirs back at once, and from then on each worker gives its
    // thread back as its attempt ends, as there may be more ports than threads: the ones tried
    // again get new workers then. Returns how many gave theirs back now.
    std::size_t SpareThreads() {
        threadsScarce_ = true;
        return workers_.RetireIf(
            [this](const std::string& port) { return attemptsOfPort_.count(port) == 0; });
    }

    PortWorker& WorkerOf(const std::string& port) {
        try {
            return workers_.Of(port);
        } catch (const WorkerNotStarted&) {
            if (SpareThreads() == 0) {
                throw;
            }
            return workers_.Of(port);
        }
    }

    void StartWork() {
        for (const std::string& port : station_.TakeWork()) {
            try {
                WorkerOf(port).Post([&work = work_, &reports = reports_, port] {
                    ProbeOutcome probe = work.probe(port);
                    probe.port = port;
                    const bool found = probe.found;
                    reports.Post(std::move(probe));
                    if (found) {
                        RunOutcome run = work.program(port);
                        run.port = port;
                        reports.Post(std::move(run));
                    }
                    reports.Post(AttemptDone{port});
                });
                ++attemptsUnderWay_;
                ++attemptsOfPort_[port];
            } catch (const WorkerNotStarted&) {
                // No thread to spare (a limit on the user's processes): that port's error, as
                // with --all; the others go on, and it is tried again.
                reports_.Post(ProbeOutcome{port, false, PortFailure(std::current_exception())});
            }
        }
    }

    void ProbeEnded(const ProbeOutcome& probe) {
        const PortTrouble trouble = probe.failure.Trouble();
        if (trouble == PortTrouble::NoThread) {
            SpareThreads();  // for the port's event thread when it is tried again
        }
        if (trouble == PortTrouble::Gone) {
            retries_.Gone(probe.port);
            station_.ProbeGone(probe.port);
        } else if (retries_.PlanRetry(probe.port, trouble) == Retries::Outcome::Told) {
            station_.ProbeEnded(probe);
        } else {
            station_.WorkDeferred(probe.port);
        }
    }

    void RunEnded(const RunOutcome& run) {
        const PortTrouble trouble = run.failure.Trouble();
        if (trouble == PortTrouble::NoThread) {
            SpareThreads();
            if (retries_.PlanRetry(run.port, trouble) == Retries::Outcome::Unsaid) {
                station_.WorkDeferred(run.port);
                return;
            }
        }
        station_.RunEnded(run);
    }

    void AttemptEnded(const std::string& port) {
        --attemptsUnderWay_;
        if (--attemptsOfPort_[port] == 0) {
            attemptsOfPort_.erase(port);
            RetireIfDone(port);
        }
    }

    // A port gone for good takes its worker's thread with it, once that has nothing to do; so
    // does every port once threads are scarce.
    void RetireIfDone(const std::string& port) {
        const std::vector<std::string>& present = watcher_.Present();
        if (attemptsOfPort_.count(port) == 0 &&
            (threadsScarce_ || std::find(present.begin(), present.end(), port) == present.end())) {
            workers_.Retire(port);
        }
    }

    void TakeReports() {
        for (const AttemptReport& report : reports_.Take()) {
            if (const auto* probe = std::get_if<ProbeOutcome>(&report)) {
                ProbeEnded(*probe);
            } else if (const auto* run = std::get_if<RunOutcome>(&report)) {
                RunEnded(*run);
            } else {
                AttemptEnded(std::get<AttemptDone>(report).port);
            }
        }
    }

    PortWatcher& watcher_;
    const StationWork& work_;
    const StationReporter& report_;
    StationControl& control_;
    Station station_;
    AttemptReports reports_;
    Retries retries_;
    int attemptsUnderWay_ = 0;                   // posted to a worker and not yet done
    std::map<std::string, int> attemptsOfPort_;  // the same per port
    bool threadsScarce_ = false;
    // Last, so that every worker has ended before the reports it posts to go.
    PortWorkers workers_;
};

}  // namespace

StationCounts RunStation(PortWatcher& watcher, const StationWork& work,
                         const StationReporter& report, StationControl& control,
                         std::optional<int> count, const StationRetries& retryTimes,
                         const WorkerStarter& start) {
    return StationLoop(watcher, work, report, control, count, retryTimes, start).Run();
}

}  // namespace lirandol
