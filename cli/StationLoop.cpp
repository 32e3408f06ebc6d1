// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StationLoop.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

namespace lirandol::cli {

namespace {

// The longest the loop waits between two looks at its work; every report and request wakes it
// sooner.
constexpr std::chrono::milliseconds kLongestWait{500};

struct ProbeDone {
    std::string port;
    StationProbe probe;
};
struct RunDone {
    std::string port;
    StationRun run;
};
struct WorkerDone {
    std::thread::id id;
};
using Report = std::variant<ProbeDone, RunDone, WorkerDone>;

// What the workers tell the loop; each report wakes it.
class Reports {
  public:
    explicit Reports(PortWatcher& watcher) : watcher_(watcher) {}
    void Post(Report report) {
        {
            std::lock_guard lock(mutex_);
            reports_.push_back(std::move(report));
        }
        watcher_.Wake();
    }
    std::deque<Report> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(reports_, {});
    }

  private:
    PortWatcher& watcher_;
    std::mutex mutex_;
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
    StationControl& control, std::optional<int> count, const StationRetries& retryTimes) {
    Station station(count);
    Reports reports(watcher);
    Retries retries(retryTimes);
    std::list<std::thread> workers;
    control.Attach(&watcher);

    auto tell = [&] {
        for (const StationEvent& event : station.TakeEvents()) {
            report(event, station.Counts());
        }
    };
    auto startWork = [&] {
        for (const std::string& port : station.TakeWork()) {
            try {
                workers.emplace_back([&work, &reports, port] {
                    const StationProbe probe = work.probe(port);
                    reports.Post(ProbeDone{port, probe});
                    if (probe.found) {
                        reports.Post(RunDone{port, work.program(port)});
                    }
                    reports.Post(WorkerDone{std::this_thread::get_id()});
                });
            } catch (const std::system_error& e) {
                // No thread to spare (a limit on the user's processes): that port's error, as
                // with --all; the others go on, and it is tried again.
                StationProbe probe{false, ThreadNotStartedText(e), PortTrouble::NoThread};
                reports.Post(ProbeDone{port, probe});
            }
        }
    };
    auto probeEnded = [&](const std::string& port, const StationProbe& probe) {
        if (probe.trouble == PortTrouble::Gone) {
            retries.Gone(port);
            station.ProbeGone(port);
        } else if (retries.Tell(port, probe.trouble)) {
            station.ProbeEnded(port, probe.found, probe.error);
        } else {
            station.WorkDeferred(port);
        }
    };
    auto runEnded = [&](const std::string& port, const StationRun& run) {
        if (run.trouble == PortTrouble::NoThread && !retries.Tell(port, run.trouble)) {
            station.WorkDeferred(port);
            return;
        }
        station.RunEnded(port, run.programmed, run.error, run.seconds, run.frames, run.interrupted);
    };
    auto takeReports = [&] {
        for (Report& posted : reports.Take()) {
            if (auto* probe = std::get_if<ProbeDone>(&posted)) {
                probeEnded(probe->port, probe->probe);
            } else if (auto* run = std::get_if<RunDone>(&posted)) {
                runEnded(run->port, run->run);
            } else {
                const std::thread::id id = std::get<WorkerDone>(posted).id;
                for (auto it = workers.begin(); it != workers.end(); ++it) {
                    if (it->get_id() == id) {
                        it->join();
                        workers.erase(it);
                        break;
                    }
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
            if (station.Done() && workers.empty()) {
                break;
            }
            for (const PortEvent& event : watcher.WaitForChanges(retries.Wait(kLongestWait))) {
                if (event.kind == PortEvent::Kind::Appeared) {
                    retries.Appeared(event.port);
                    station.Plugged(event.port);
                } else {
                    retries.Gone(event.port);
                    station.Unplugged(event.port);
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
        while (!workers.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            takeReports();
        }
        tell();
        std::rethrow_exception(failure);
    }
    return station.Counts();
}

}  // namespace lirandol::cli
