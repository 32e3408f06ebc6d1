#include "cli/StationLoop.h"

#include <chrono>
#include <deque>
#include <list>
#include <mutex>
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

StationCounts RunStation(
    PortWatcher& watcher, const StationWork& work,
    const std::function<void(const StationEvent&, const StationCounts&)>& report,
    StationControl& control, std::optional<int> count) {
    Station station(count);
    Reports reports(watcher);
    std::list<std::thread> workers;
    control.Attach(&watcher);

    auto tell = [&] {
        for (const StationEvent& event : station.TakeEvents()) {
            report(event, station.Counts());
        }
    };
    auto startWork = [&] {
        for (const std::string& port : station.TakeWork()) {
            workers.emplace_back([&work, &reports, port] {
                const StationProbe probe = work.probe(port);
                reports.Post(ProbeDone{port, probe});
                if (probe.found) {
                    reports.Post(RunDone{port, work.program(port)});
                }
                reports.Post(WorkerDone{std::this_thread::get_id()});
            });
        }
    };
    auto takeReports = [&] {
        for (Report& posted : reports.Take()) {
            if (auto* probe = std::get_if<ProbeDone>(&posted)) {
                station.ProbeEnded(probe->port, probe->probe.found, probe->probe.error);
            } else if (auto* run = std::get_if<RunDone>(&posted)) {
                station.RunEnded(run->port, run->run.programmed, run->run.error, run->run.seconds,
                                 run->run.frames);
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
            startWork();
            tell();
            if (station.Done() && workers.empty()) {
                break;
            }
            for (const PortEvent& event : watcher.WaitForChanges(kLongestWait)) {
                if (event.kind == PortEvent::Kind::Appeared) {
                    station.Plugged(event.port);
                } else {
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
