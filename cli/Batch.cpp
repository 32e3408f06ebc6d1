// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Batch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <system_error>
#include <thread>

#include "cli/args/PortNames.h"
#include "cli/output/ErrorText.h"
#include "cli/output/ProgressBar.h"
#include "link/BusyCheckRound.h"
#include "link/HandOverQueue.h"
#include "link/PortCommand.h"
#include "link/TBComPort.h"
#include "operations/Clock.h"
#include "operations/MainView.h"
#include "operations/PortProbe.h"
#include "operations/ProgrammingRun.h"
#include "operations/ReplyRecognition.h"
#include "operations/SearchState.h"
#include "protocol/CoinDataFrames.h"

namespace lirandol::cli {

namespace {

using Seconds = std::chrono::duration<double>;

// Counts finished workers, so that the thread drawing progress wakes when the last one ends.
class Completion {
  public:
    // The count changes under the lock, and all waiters are woken after the lock is released.
    void Done() {
        {
            std::lock_guard lock(mutex_);
            ++done_;
        }
        changed_.notify_all();
    }
    // Waits until `total` are done or `interval` has passed; returns whether all are done.
    bool WaitFor(std::size_t total, std::chrono::milliseconds interval) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, interval, [&] { return done_ >= total; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t done_ = 0;
};

// A worker's own port object with a hand-over queue and a search state of its own, made on the
// worker's thread so that its notifications run there, and gone with the worker.
struct WorkerPort {
    // Members are built in order, so queue exists before port is given it, and port is destroyed
    // before queue.
    SystemClock clock;
    SearchState state;
    HandOverQueue queue;
    TBComPort port{CreatePlatformBackend(), queue};
    WorkerPort() { ApplyEu2PortSettings(port); }
};

// What a run changes in its "window": only the progress, kept where the drawing thread can read
// it without a lock.
class ProgressView final : public MainView {
  public:
    ProgressView(std::atomic<int>& sent, HandOverQueue& queue) : sent_(sent), queue_(queue) {}
    std::string PortLabelText() const override { return {}; }
    void SetPortLabelText(const std::string&) override {}
    void SetFindPortEnabled(bool) override {}
    void SetProgEnabled(bool) override {}
    void SetExitEnabled(bool) override {}
    void SetProgressMax(int) override {}
    // Stores position + 1: position 0 shows one frame sent on the bar.
    void SetProgressPosition(int position) override {
        sent_.store(position + 1, std::memory_order_relaxed);
    }
    // Runs the worker's own queue on the worker's thread, which is where its port notifications
    // are delivered.
    void ProcessMessages() override { queue_.RunPending(); }

  private:
    std::atomic<int>& sent_;
    HandOverQueue& queue_;
};

// Slots are owned through unique_ptr because std::atomic cannot be moved, and because workers keep
// references to a slot that must not change address.
struct RunSlot {
    RunOutcome outcome;
    std::atomic<int> sent{0};
};

// A redraw moves the cursor up slots.size() lines. This relies on the previous draw having printed
// exactly one newline-ended line per slot. Each line starts with carriage return and erase-line.
void DrawProgress(std::ostream& out, const std::vector<std::unique_ptr<RunSlot>>& slots,
                  bool redraw) {
    const int total = static_cast<int>(kCoinDataFrameCount);
    if (redraw) {
        out << "\x1b[" << slots.size() << 'A';  // back to the first line
    }
    for (const auto& slot : slots) {
        // The name is padded to 12 columns; a name longer than the 64-byte buffer is cut off.
        char port[64];
        std::snprintf(port, sizeof port, "\r\x1b[2K%-12s ",
                      PrintableName(slot->outcome.port).c_str());
        out << port << ProgressBar(slot->sent.load(std::memory_order_relaxed), total) << '\n';
    }
    out << std::flush;
}

// Starts `work` on a thread of its own; returns false, with the port's error set, when the
// system gives no thread.
bool StartWorker(const WorkerStarter& start, std::vector<std::thread>& workers, std::string& error,
                 PortTrouble& trouble, std::function<void()> work) {
    // A supplied starter is used when present, otherwise a plain std::thread. workers is reserved
    // by the callers, so only starting the thread can throw here. Once moved into the starter,
    // `work` is gone even if starting fails.
    try {
        workers.push_back(start ? start(std::move(work)) : std::thread(std::move(work)));
        return true;
    } catch (const std::system_error& e) {
        error = ThreadNotStartedText(e);
        trouble = PortTrouble::NoThread;
        return false;
    }
}

// The run of `outcome.port`, its progress in `sent`.
void RunInto(RunOutcome& outcome, std::atomic<int>& sent, const StopToken* stop,
             const std::shared_ptr<BusyCheckRound>& round = nullptr) {
    // The clock starts before the port is made, so seconds also covers opening and failures.
    const auto began = std::chrono::steady_clock::now();
    try {
        // The port is made inside the try, so a failure while constructing it also becomes a
        // Failed outcome.
        WorkerPort worker;
        if (round) {
            worker.port.JoinBusyCheckRound(round);
        }
        ProgressView view(sent, worker.queue);
        // Answers that arrive during the run are consumed and change nothing.
        worker.port.OnRxChar = [&worker](TBComPort& sender, int count) {
            ReadAndFindReply(sender, worker.clock, count);
        };
        RunContext context{view, worker.port, worker.clock, worker.state, stop};
        RunResult result;
        try {
            result = ProgramPort(context, outcome.port);
        } catch (...) {
            // Keeps the count of frames already sent, so a run that throws still reports how far
            // it got.
            outcome.framesWritten = context.framesWritten;
            throw;
        }
        outcome.framesWritten = result.framesWritten;
        if (result.ending == Ending::Completed) {
            outcome.state = RunOutcome::State::Programmed;
        } else {
            // A run that ended early is NotReached if no frame went out. Otherwise it is
            // Interrupted: a stop after 40 frames gives Interrupted with 40.
            outcome.state = result.framesWritten == 0 ? RunOutcome::State::NotReached
                                                      : RunOutcome::State::Interrupted;
        }
    } catch (const std::exception& e) {
        outcome.state = RunOutcome::State::Failed;
        outcome.error = DescribeError(e);
        outcome.trouble = TroubleOf(e);
    }
    // Set on every path, including failures.
    outcome.seconds = Seconds(std::chrono::steady_clock::now() - began).count();
}

}  // namespace

ProbeOutcome ProbeOnThisThread(const std::string& port, const StopToken* stop,
                               const std::shared_ptr<BusyCheckRound>& round) {
    ProbeOutcome outcome;
    outcome.port = port;
    try {
        WorkerPort worker;
        if (round) {
            worker.port.JoinBusyCheckRound(round);
        }
        // On an exception found keeps its default, and error and trouble describe the failure.
        outcome.found = ProbePort(worker.port, worker.clock, worker.state, port, stop);
    } catch (const std::exception& e) {
        outcome.error = DescribeError(e);
        outcome.trouble = TroubleOf(e);
    }
    return outcome;
}

RunOutcome ProgramOnThisThread(const std::string& port, const StopToken* stop) {
    RunOutcome outcome;
    outcome.port = port;
    // The progress counter is local and dropped; only the outcome is returned.
    std::atomic<int> sent{0};
    RunInto(outcome, sent, stop);
    return outcome;
}

std::vector<ProbeOutcome> ProbeAll(const std::vector<std::string>& ports, const StopToken* stop,
                                   const WorkerStarter& start) {
    // Each worker writes only its own element. The vector is sized up front, so those references
    // stay valid until the joins below.
    std::vector<ProbeOutcome> outcomes(ports.size());
    std::vector<std::thread> workers;
    workers.reserve(ports.size());  // so that adding a worker can fail only to start it
    // The ports opened at once share one look at what other programs hold.
    const auto round = std::make_shared<BusyCheckRound>();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        ProbeOutcome& outcome = outcomes[i];
        outcome.port = ports[i];
        // ProbeOnThisThread reads outcome.port and builds a fresh outcome, which then replaces the
        // whole element. A port whose thread did not start keeps the error and trouble that
        // StartWorker set.
        StartWorker(start, workers, outcome.error, outcome.trouble, [&outcome, stop, round] {
            outcome = ProbeOnThisThread(outcome.port, stop, round);
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return outcomes;
}

std::vector<RunOutcome> ProgramAll(const std::vector<std::string>& ports, std::ostream* progress,
                                   const StopToken* stop, const WorkerStarter& start,
                                   const RunEnded& ended) {
    std::vector<std::unique_ptr<RunSlot>> slots;
    Completion completion;
    std::vector<std::thread> workers;
    workers.reserve(ports.size());
    for (const std::string& port : ports) {
        slots.push_back(std::make_unique<RunSlot>());
        slots.back()->outcome.port = port;
    }
    const auto round = std::make_shared<BusyCheckRound>();
    // The worker captures the slot and completion by reference; both outlive it because every
    // worker is joined before return.
    for (const auto& slot : slots) {
        RunOutcome& slotOutcome = slot->outcome;
        const bool started = StartWorker(start, workers, slotOutcome.error, slotOutcome.trouble,
                                         [&slot = *slot, &completion, stop, &ended, round] {
                                             RunInto(slot.outcome, slot.sent, stop, round);
                                             if (ended) {
                                                 ended(slot.outcome);
                                             }
                                             completion.Done();
                                         });
        // A thread that did not start is reported ended and counted done at once, so the count
        // still reaches slots.size().
        if (!started) {
            slotOutcome.state = RunOutcome::State::Failed;
            if (ended) {
                ended(slotOutcome);
            }
            completion.Done();
        }
    }

    // The first draw prints fresh lines; each 200 ms redraw overwrites them in place.
    if (progress != nullptr) {
        DrawProgress(*progress, slots, false);
    }
    while (!completion.WaitFor(slots.size(), std::chrono::milliseconds(200))) {
        if (progress != nullptr) {
            DrawProgress(*progress, slots, true);
        }
    }
    // One last draw after the waiting loop shows every run's final progress.
    if (progress != nullptr) {
        DrawProgress(*progress, slots, true);
    }
    // Done is the last thing each worker does, so these joins wait only for the threads to exit.
    for (std::thread& worker : workers) {
        worker.join();
    }

    // Outcomes come back in the order the ports were given, not the order the runs ended.
    std::vector<RunOutcome> outcomes;
    for (const auto& slot : slots) {
        outcomes.push_back(slot->outcome);
    }
    return outcomes;
}

std::string FramesWrittenText(std::size_t framesWritten) {
    return "записано " + std::to_string(framesWritten) + " из " +
           std::to_string(kCoinDataFrameCount) + " кадров";
}

std::string InterruptedText(std::size_t framesWritten) {
    return "Прошивка прервана: " + FramesWrittenText(framesWritten);
}

// The port column is padded to 12 and the seconds to width 5 with one decimal. A Failed row shows
// only outcome.error.
void PrintRunTable(std::ostream& out, const std::vector<RunOutcome>& outcomes) {
    out << "Порт         Время    Результат\n";
    for (const RunOutcome& outcome : outcomes) {
        // A row longer than 160 bytes is cut off by snprintf.
        char line[160];
        std::snprintf(line, sizeof line, "%-12s %5.1f с  ", PrintableName(outcome.port).c_str(),
                      outcome.seconds);
        out << line;
        switch (outcome.state) {
            case RunOutcome::State::Programmed:
                out << "прошит";
                break;
            case RunOutcome::State::Interrupted:
                out << "прервано: " << FramesWrittenText(outcome.framesWritten);
                break;
            case RunOutcome::State::NotReached:
                out << "не начато: прервано до первого кадра";
                break;
            case RunOutcome::State::Failed:
                out << outcome.error;
                break;
        }
        out << '\n';
    }
    out << std::flush;
}

}  // namespace lirandol::cli
