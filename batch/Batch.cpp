// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/Batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <numeric>
#include <optional>

#include "link/HandOverQueue.h"
#include "link/PortCommand.h"
#include "link/TBComPort.h"
#include "operations/Clock.h"
#include "operations/MainView.h"
#include "operations/PortProbe.h"
#include "operations/ReplyRecognition.h"
#include "operations/SearchState.h"
#include "protocol/CoinDataFrames.h"

namespace lirandol {

namespace {

using Seconds = std::chrono::duration<double>;

// A probe's or a run's own port object with a hand-over queue and a search state of its own,
// made on the worker's thread so that its notifications run there, and gone with the attempt.
struct AttemptPort {
    SystemClock clock;
    SearchState state;
    HandOverQueue queue;
    TBComPort port{CreatePlatformBackend(), queue};
    AttemptPort(const std::shared_ptr<BusyCheckRound>& round,
                std::chrono::milliseconds openTimeout) {
        ApplyEu2PortSettings(port);
        // A port whose open the system holds up keeps none of the others waiting for long.
        port.OpenTimeout = openTimeout;
        if (round) {
            port.JoinBusyCheckRound(round);
        }
    }
};

// What a run changes in its "window": only the progress, handed to `progress`.
class ProgressView final : public MainView {
  public:
    ProgressView(const RunProgress& progress, HandOverQueue& queue)
        : progress_(progress), queue_(queue) {}
    std::string PortLabelText() const override { return {}; }
    void SetPortLabelText(const std::string&) override {}
    void SetFindPortEnabled(bool) override {}
    void SetProgEnabled(bool) override {}
    void SetExitEnabled(bool) override {}
    void SetProgressMax(int) override {}
    void SetProgressPosition(int position) override {
        if (progress_) {
            progress_(static_cast<std::size_t>(position) + 1);
        }
    }
    void ProcessMessages() override { queue_.RunPending(); }

  private:
    const RunProgress& progress_;
    HandOverQueue& queue_;
};

// What the workers tell the thread that waits for them, in the order they told it. A port's
// progress waits in the queue once: a later count before it is taken replaces the one waiting.
class JobReports {
  public:
    enum class Kind { Began, Progress, Ended };
    struct Item {
        Kind kind;
        std::size_t slot;
        std::size_t sent = 0;  // Progress: the latest count
    };

    explicit JobReports(std::size_t slots) : sent_(slots, 0), progressWaiting_(slots, false) {}

    void Began(std::size_t slot) { Push({Kind::Began, slot}); }
    void Progress(std::size_t slot, std::size_t sent) {
        std::lock_guard lock(mutex_);
        sent_[slot] = sent;
        if (!progressWaiting_[slot]) {
            progressWaiting_[slot] = true;
            items_.push_back({Kind::Progress, slot});
            changed_.notify_one();
        }
    }
    // The last a worker tells of its slot; the notification under the lock, since the waiting
    // thread may end (and this object with it) once it has seen every slot end.
    void Ended(std::size_t slot) {
        std::lock_guard lock(mutex_);
        items_.push_back({Kind::Ended, slot});
        ++ended_;
        changed_.notify_one();
    }

    // Waits until something is told; empty once every slot has ended and all has been taken.
    std::deque<Item> Take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !items_.empty() || ended_ == sent_.size(); });
        std::deque<Item> items = std::exchange(items_, {});
        for (Item& item : items) {
            if (item.kind == Kind::Progress) {
                item.sent = sent_[item.slot];
                progressWaiting_[item.slot] = false;
            }
        }
        return items;
    }

  private:
    void Push(Item item) {
        std::lock_guard lock(mutex_);
        items_.push_back(item);
        changed_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> items_;
    std::vector<std::size_t> sent_;
    std::vector<bool> progressWaiting_;
    std::size_t ended_ = 0;
};

// Runs `job(slot)` for every port by that port's worker, and tells the observer what the jobs
// tell, on this thread, until every job has ended. A port whose worker cannot be started ends at
// once with `notStarted(slot)`. The jobs write into the caller's locals: when `tell` throws, the
// rest is no longer told, but every job is waited for before the error goes on (a run cut off
// would also leave its acceptor half written).
template <typename Job, typename NotStarted, typename Tell>
void RunOnWorkers(const std::vector<std::string>& ports, PortWorkers* given, JobReports& told,
                  Job job, NotStarted notStarted, Tell tell) {
    std::optional<PortWorkers> own;
    PortWorkers& workers = given != nullptr ? *given : own.emplace();
    std::exception_ptr failure;
    for (std::size_t slot = 0; slot < ports.size(); ++slot) {
        if (failure) {
            told.Ended(slot);  // never posted
            continue;
        }
        try {
            workers.Of(ports[slot]).Post([&job, &told, slot] {
                told.Began(slot);
                job(slot);
                told.Ended(slot);
            });
        } catch (const WorkerNotStarted&) {
            notStarted(slot, PortFailure(std::current_exception()));
            told.Ended(slot);
        } catch (...) {
            // No memory for the job: the ports posted already are still waited for.
            failure = std::current_exception();
            told.Ended(slot);
        }
    }
    for (;;) {
        std::deque<JobReports::Item> items = told.Take();
        if (items.empty()) {
            break;
        }
        for (const JobReports::Item& item : items) {
            if (failure) {
                break;
            }
            try {
                tell(item);
            } catch (...) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// One outcome per port, each named for its port, to be filled in by the port's worker.
template <typename Outcome>
std::vector<Outcome> OutcomesNamedFor(const std::vector<std::string>& ports) {
    std::vector<Outcome> outcomes(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        outcomes[i].port = ports[i];
    }
    return outcomes;
}

// Whether the outcome's work found no thread: its worker's, or its open's event thread.
template <typename Outcome>
bool NoThread(const Outcome& outcome) {
    return outcome.failure && outcome.failure.Trouble() == PortTrouble::NoThread;
}

std::vector<std::string> NamesOf(const std::vector<std::string>& ports,
                                 const std::vector<std::size_t>& slots) {
    std::vector<std::string> names;
    names.reserve(slots.size());
    for (const std::size_t slot : slots) {
        names.push_back(ports[slot]);
    }
    return names;
}

// Runs the work of every port in waves, so that a limit on the user's threads that allows fewer
// than the ports need still gives every port its turn. The first wave is every port at once, as
// when threads are plenty; a port whose work found no thread waits for the next, after the wave's
// workers have given their threads back. Each wave is as large as the number of ports the last
// one got through, half of the last when it got none through; once a wave of one gets none through
// (or a stop has come), the ports left keep their failure. `runWave(slots)` runs the work of those
// slots at once and returns once it has ended, leaving each outcome in `outcomes`.
template <typename Outcome, typename RunWave>
void InWaves(const std::vector<std::string>& ports, PortWorkers& workers, const StopToken* stop,
             const std::vector<Outcome>& outcomes, RunWave runWave) {
    std::vector<std::size_t> waiting(ports.size());
    std::iota(waiting.begin(), waiting.end(), std::size_t{0});
    std::size_t size = waiting.size();
    while (!waiting.empty() && size > 0) {
        const auto cut =
            waiting.begin() + static_cast<std::ptrdiff_t>(std::min(size, waiting.size()));
        const std::vector<std::size_t> wave(waiting.begin(), cut);
        std::vector<std::size_t> left(cut, waiting.end());
        runWave(wave);
        std::size_t through = 0;
        for (const std::size_t slot : wave) {
            if (NoThread(outcomes[slot])) {
                left.push_back(slot);
            } else {
                ++through;
            }
        }
        if (left.empty() || (stop != nullptr && stop->Requested())) {
            return;
        }
        // Threads are scarce: the wave's workers give theirs back to the ports left.
        for (const std::size_t slot : wave) {
            workers.Retire(ports[slot]);
        }
        std::sort(left.begin(), left.end());
        waiting = std::move(left);
        size = through > 0 ? through : wave.size() / 2;
    }
}

// A port whose worker could not be started: that is its outcome's failure.
void NotStarted(ProbeOutcome& outcome, PortFailure failure) {
    outcome.failure = std::move(failure);
}
void NotStarted(RunOutcome& outcome, PortFailure failure) {
    outcome.state = RunOutcome::State::Failed;
    outcome.failure = std::move(failure);
}

// What an observer is told of probes, and of runs.
struct TellProbes {
    static void Began(BatchObserver& observer, const std::string& port) { observer.Probing(port); }
    static void Progress(BatchObserver& /*observer*/, const std::string& /*port*/,
                         std::size_t /*sent*/) {}
    static void Ended(BatchObserver& observer, const ProbeOutcome& outcome) {
        observer.Probed(outcome);
    }
};
struct TellRuns {
    static void Began(BatchObserver& observer, const std::string& port) {
        observer.Programming(port);
    }
    static void Progress(BatchObserver& observer, const std::string& port, std::size_t sent) {
        observer.Progress(port, sent, kCoinDataFrameCount);
    }
    static void Ended(BatchObserver& observer, const RunOutcome& outcome) {
        observer.RunEnded(outcome);
    }
};

// The attempt `attempt(port, round, progress)` on every port, each by its worker in `given` (a
// bench of its own when null), in waves when threads are scarce (InWaves), the ports of a wave at
// once (RunOnWorkers); the observer, when given, is told as `Telling` says. A port that found no
// thread in every wave is told its end once, after the last.
template <typename Telling, typename Outcome, typename Attempt>
std::vector<Outcome> OnEveryPort(const std::vector<std::string>& ports, const StopToken* stop,
                                 BatchObserver* observer, PortWorkers* given, Attempt attempt) {
    std::vector<Outcome> outcomes = OutcomesNamedFor<Outcome>(ports);
    std::optional<PortWorkers> own;
    PortWorkers& workers = given != nullptr ? *given : own.emplace();
    InWaves(ports, workers, stop, outcomes, [&](const std::vector<std::size_t>& wave) {
        const std::vector<std::string> names = NamesOf(ports, wave);
        // The ports opened at once share one look at what other programs hold.
        const auto round = std::make_shared<BusyCheckRound>();
        JobReports told(wave.size());
        RunOnWorkers(
            names, &workers, told,
            [&](std::size_t i) {
                // Without an observer nobody waits for the progress: none is told.
                RunProgress progress;
                if (observer != nullptr) {
                    progress = [&told, i](std::size_t sent) { told.Progress(i, sent); };
                }
                outcomes[wave[i]] = attempt(names[i], round, progress);
            },
            [&](std::size_t i, PortFailure failure) {
                NotStarted(outcomes[wave[i]], std::move(failure));
            },
            [&](const JobReports::Item& item) {
                if (observer == nullptr) {
                    return;
                }
                // The outcome is the worker's to write until its job has ended.
                switch (item.kind) {
                    case JobReports::Kind::Began:
                        Telling::Began(*observer, names[item.slot]);
                        break;
                    case JobReports::Kind::Progress:
                        Telling::Progress(*observer, names[item.slot], item.sent);
                        break;
                    case JobReports::Kind::Ended:
                        if (!NoThread(outcomes[wave[item.slot]])) {
                            Telling::Ended(*observer, outcomes[wave[item.slot]]);
                        }
                        break;
                }
            });
    });
    if (observer != nullptr) {
        for (const Outcome& outcome : outcomes) {
            if (NoThread(outcome)) {
                Telling::Ended(*observer, outcome);
            }
        }
    }
    return outcomes;
}

}  // namespace

RunOutcome::State StateOf(const RunResult& result) {
    if (result.ending == Ending::Completed) {
        return RunOutcome::State::Programmed;
    }
    return result.framesWritten == 0 ? RunOutcome::State::NotReached
                                     : RunOutcome::State::Interrupted;
}

bool StoppedState(RunOutcome::State state) {
    return state == RunOutcome::State::Interrupted || state == RunOutcome::State::NotReached;
}

ProbeOutcome ProbeOnThisThread(const std::string& port, const StopToken* stop,
                               const std::shared_ptr<BusyCheckRound>& round,
                               std::chrono::milliseconds openTimeout) {
    ProbeOutcome outcome;
    outcome.port = port;
    try {
        AttemptPort attempt(round, openTimeout);
        outcome.found = ProbePort(attempt.port, attempt.clock, attempt.state, port, stop);
    } catch (const std::exception&) {
        outcome.failure = PortFailure(std::current_exception());
    }
    return outcome;
}

RunOutcome ProgramOnThisThread(const std::string& port, const StopToken* stop,
                               const std::shared_ptr<BusyCheckRound>& round,
                               const RunProgress& progress, std::chrono::milliseconds openTimeout) {
    RunOutcome outcome;
    outcome.port = port;
    const auto began = std::chrono::steady_clock::now();
    try {
        AttemptPort attempt(round, openTimeout);
        ProgressView view(progress, attempt.queue);
        // Answers that arrive during the run are consumed and change nothing.
        attempt.port.OnRxChar = [&attempt](TBComPort& sender, int count) {
            ReadAndFindReply(sender, attempt.clock, count);
        };
        RunContext context{view, attempt.port, attempt.clock, attempt.state, stop};
        try {
            const RunResult result = ProgramPort(context, port);
            outcome.framesWritten = result.framesWritten;
            outcome.replies = result.replies;
            outcome.state = StateOf(result);
        } catch (...) {
            outcome.framesWritten = context.framesWritten;
            outcome.replies = context.replies;
            throw;
        }
    } catch (const std::exception&) {
        outcome.state = RunOutcome::State::Failed;
        outcome.failure = PortFailure(std::current_exception());
    }
    outcome.seconds = Seconds(std::chrono::steady_clock::now() - began).count();
    return outcome;
}

std::vector<ProbeOutcome> ProbeAll(const std::vector<std::string>& ports, const StopToken* stop,
                                   BatchObserver* observer, PortWorkers* given,
                                   std::chrono::milliseconds openTimeout) {
    return OnEveryPort<TellProbes, ProbeOutcome>(
        ports, stop, observer, given,
        [&](const std::string& port, const std::shared_ptr<BusyCheckRound>& round,
            const RunProgress&) { return ProbeOnThisThread(port, stop, round, openTimeout); });
}

std::vector<RunOutcome> ProgramAll(const std::vector<std::string>& ports, const StopToken* stop,
                                   BatchObserver* observer, PortWorkers* given,
                                   std::chrono::milliseconds openTimeout) {
    return OnEveryPort<TellRuns, RunOutcome>(
        ports, stop, observer, given,
        [&](const std::string& port, const std::shared_ptr<BusyCheckRound>& round,
            const RunProgress& progress) {
            return ProgramOnThisThread(port, stop, round, progress, openTimeout);
        });
}

}  // namespace lirandol
