// SPDX-License-Identifier: GPL-3.0-or-later
// The station loop with a port list the test changes and work the test scripts: several
// acceptors at once, a count, a stop and an Enter from other threads, a watch that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch/StationLoop.h"
#include "link/EComPort.h"
#include "link/PortChangeNotice.h"
#include "tests/batch/StationRecorder.h"

namespace lirandol {
namespace {

using namespace std::chrono_literals;
using Kind = StationEvent::Kind;
using Strings = std::vector<std::string>;

// Ports the test plugs and pulls; each change is signalled as the system would.
class FakeBench {
  public:
    // `atStart`: the ports there when the watch begins.
    explicit FakeBench(Strings atStart = {}) : ports_(atStart.begin(), atStart.end()) {
        auto notice = std::make_unique<PortChangeNotice>();
        notice_ = notice.get();
        watcher_ = std::make_unique<PortWatcher>(std::move(notice), [this] {
            std::lock_guard lock(mutex_);
            if (failList_) {
                throw EComPort(ComError::Registry, 5);
            }
            return Strings(ports_.begin(), ports_.end());
        });
    }
    PortWatcher& Watcher() { return *watcher_; }

    void Plug(const std::string& port) {
        Change([&] { ports_.insert(port); });
    }
    void Pull(const std::string& port) {
        Change([&] { ports_.erase(port); });
    }
    void BreakTheList() {
        Change([&] { failList_ = true; });
    }

  private:
    template <typename F>
    void Change(F change) {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        notice_->Notify();
    }

    std::mutex mutex_;
    std::set<std::string> ports_;
    bool failList_ = false;
    PortChangeNotice* notice_;
    std::unique_ptr<PortWatcher> watcher_;
};

// Work whose outcome per port the test sets; a run takes `runTime`.
struct ScriptedWork {
    std::mutex mutex;
    std::condition_variable cv;
    std::set<std::string> answering;
    std::map<std::string, int> runs;
    std::chrono::milliseconds runTime{100};
    int runningAtOnce = 0;
    int mostAtOnce = 0;

    // Outcomes a port's probes give first, in order, before it answers as `answering` says.
    std::map<std::string, std::vector<ProbeOutcome>> firstProbes;
    std::map<std::string, int> probes;

    StationWork Work() {
        return {[this](const std::string& port) {
                    std::lock_guard lock(mutex);
                    ++probes[port];
                    std::vector<ProbeOutcome>& first = firstProbes[port];
                    if (!first.empty()) {
                        const ProbeOutcome probe = first.front();
                        first.erase(first.begin());
                        return probe;
                    }
                    return ProbeOutcome{port, answering.count(port) > 0, {}};
                },
                [this](const std::string& port) {
                    {
                        std::lock_guard lock(mutex);
                        mostAtOnce = std::max(mostAtOnce, ++runningAtOnce);
                    }
                    std::this_thread::sleep_for(runTime);
                    std::lock_guard lock(mutex);
                    --runningAtOnce;
                    ++runs[port];
                    cv.notify_all();
                    return RunOutcome{port, RunOutcome::State::Programmed, 187, 0, {}, 0.1};
                }};
    }
};

struct LoopFixture : ::testing::Test {
    FakeBench bench;
    ScriptedWork work;
    StationRecorder recorder{5s};
    StationControl control;

    std::future<StationCounts> Run(std::optional<int> count) {
        return std::async(std::launch::async, [this, count] {
            return RunStation(
                bench.Watcher(), work.Work(),
                [this](const StationEvent& e, const StationCounts& c) { recorder(e, c); }, control,
                count, retries, start);
        });
    }

    int EventsOf(Kind kind) const {
        const std::vector<StationEvent> events = recorder.Events();
        return static_cast<int>(std::count_if(
            events.begin(), events.end(), [&](const StationEvent& e) { return e.kind == kind; }));
    }

    StationRetries retries{std::chrono::milliseconds(20), std::chrono::milliseconds(10000)};
    WorkerStarter start;
};

const ProbeOutcome kNoThread{
    {},
    false,
    PortFailure::Of(WorkerNotStarted(
        std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))))};
const ProbeOutcome kBusy{{}, false, PortFailure::Of(EComPort(ComError::Busy, EBUSY))};
const ProbeOutcome kGone{{}, false, PortFailure::Of(EComPort(ComError::NotFound, ENOENT))};

TEST(PortTrouble, TellsWhatKeptAProbeFromItsPort) {
    struct Case {
        EComPort error;
        PortTrouble trouble;
    };
    const std::vector<Case> cases = {
        {EComPort(ComError::NotFound), PortTrouble::Gone},
        {EComPort(ComError::NotFound, ENOENT), PortTrouble::Gone},
        {EComPort(ComError::NotFound, ENXIO), PortTrouble::Gone},
        {EComPort(ComError::Busy, EBUSY), PortTrouble::Busy},
        // An event thread the system would not start, told by its kind: with std::thread's
        // errno where that is the port calls' category, with no code elsewhere.
        {EComPort(ComError::SetupComm, PortErrorKind::ThreadFailed,
                  std::make_error_code(std::errc::resource_unavailable_try_again)),
         PortTrouble::NoThread},
        {EComPort(ComError::SetupComm, PortErrorKind::ThreadFailed, std::error_code()),
         PortTrouble::NoThread},
        // Any other failure to set the port up, whatever its code (11 is EAGAIN on Linux and
        // ERROR_BAD_FORMAT on Windows).
        {EComPort(ComError::SetupComm, 11), PortTrouble::None},
#ifndef _WIN32
        {EComPort(ComError::NotFound, ENOTTY), PortTrouble::None},  // a file that is no port
        // Codes that say the device went, once the port was opened (Linux's EIO).
        {EComPort(ComError::SetupComm, EIO), PortTrouble::Gone},
        {EComPort(ComError::Write, EIO), PortTrouble::Gone},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TroubleOf(c.error), c.trouble) << c.error.what() << " " << c.error.OsError();
        EXPECT_EQ(PortFailure::Of(c.error).Trouble(), c.trouble) << c.error.what();
    }
    EXPECT_EQ(TroubleOf(std::runtime_error("x")), PortTrouble::None);
    EXPECT_EQ(kNoThread.failure.Trouble(), PortTrouble::NoThread);
    EXPECT_EQ(PortFailure().Trouble(), PortTrouble::None);
}

// A port its acceptor is kept from for a while (no thread to spare, a service holding a port just
// plugged in) is tried again until the acceptor answers; a missing thread is told once.
TEST(StationLoop, APortKeptFromItsAcceptorForAWhileIsTriedAgainUntilItIsProgrammed) {
    const StationRetries retries{std::chrono::milliseconds(20), std::chrono::milliseconds(10000)};
    struct Case {
        const char* name;
        bool plugged;  // during the watch, not there at its start
        std::vector<ProbeOutcome> first;
        int failures;
    };
    const std::vector<Case> cases = {
        {"no thread", false, {kNoThread, kNoThread, kNoThread}, 1},
        {"no thread, plugged", true, {kNoThread, kNoThread}, 1},
        {"busy just after plugging", true, {kBusy, kBusy, kBusy}, 0},
    };
    for (const Case& c : cases) {
        FakeBench bench(c.plugged ? Strings{} : Strings{"ttyUSB0"});
        ScriptedWork work;
        StationRecorder recorder{5s};
        StationControl control;
        work.answering = {"ttyUSB0"};
        work.firstProbes["ttyUSB0"] = c.first;
        auto station = std::async(std::launch::async, [&] {
            return RunStation(
                bench.Watcher(), work.Work(),
                [&](const StationEvent& e, const StationCounts& n) { recorder(e, n); }, control, 1,
                retries);
        });
        if (c.plugged) {
            bench.Plug("ttyUSB0");
        }
        ASSERT_EQ(station.wait_for(5s), std::future_status::ready) << c.name;
        const StationCounts counts = station.get();
        EXPECT_EQ(counts.programmed, 1) << c.name;
        EXPECT_EQ(counts.failed, c.failures) << c.name;
        EXPECT_EQ(work.probes["ttyUSB0"], static_cast<int>(c.first.size()) + 1) << c.name;
        const std::vector<StationEvent> events = recorder.Events();
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [](const StationEvent& e) { return e.kind == Kind::Failed; }),
                  c.failures)
            << c.name;
    }
}

// Busy when there at the start, or still busy once the first seconds after plugging are over: the
// port's failure, told once.
TEST(StationLoop, APortBusyForLongerIsAFailure) {
    FakeBench bench({"ttyS0"});
    ScriptedWork work;
    StationRecorder recorder{5s};
    StationControl control;
    work.firstProbes["ttyS0"] = {kBusy};
    work.firstProbes["ttyUSB0"] = std::vector<ProbeOutcome>(1000, kBusy);
    auto station = std::async(std::launch::async, [&] {
        return RunStation(
            bench.Watcher(), work.Work(),
            [&](const StationEvent& e, const StationCounts& n) { recorder(e, n); }, control,
            std::nullopt,
            StationRetries{std::chrono::milliseconds(20), std::chrono::milliseconds(200)});
    });
    bench.Plug("ttyUSB0");
    ASSERT_TRUE(recorder.WaitFor(Kind::Failed, "ttyS0"));
    ASSERT_TRUE(recorder.WaitFor(Kind::Failed, "ttyUSB0"));
    control.RequestStop();
    ASSERT_EQ(station.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(station.get().failed, 2);
    std::lock_guard lock(work.mutex);
    EXPECT_EQ(work.probes["ttyS0"], 1) << "a port busy at the start is not tried again";
    EXPECT_GT(work.probes["ttyUSB0"], 1);
}

// Gone before its probe could open it (a flaky plug): unplugged, no failure, and the station goes
// on with the next acceptor.
TEST_F(LoopFixture, APortGoneBeforeItsProbeIsUnpluggedNotFailed) {
    work.answering = {"ttyUSB0", "ttyUSB1"};
    work.firstProbes["ttyUSB0"] = {kGone};
    auto station = Run(1);
    bench.Plug("ttyUSB0");
    ASSERT_TRUE(recorder.WaitFor(Kind::Unplugged, "ttyUSB0"));
    bench.Plug("ttyUSB1");
    ASSERT_EQ(station.wait_for(5s), std::future_status::ready);
    const StationCounts counts = station.get();
    EXPECT_EQ(counts.programmed, 1);
    EXPECT_EQ(counts.failed, 0);
    EXPECT_EQ(EventsOf(Kind::Failed), 0);
    EXPECT_EQ(work.runs.count("ttyUSB0"), 0U);
}

TEST_F(LoopFixture, ProgramsEachAcceptorPluggedOnceAndEndsAtTheCount) {
    work.answering = {"ttyUSB0", "ttyUSB1"};
    bench.Plug("ttyS0");  // there at the start, silent
    auto station = Run(2);
    ASSERT_TRUE(recorder.WaitFor(Kind::Silent, "ttyS0"));
    bench.Plug("ttyUSB0");
    ASSERT_TRUE(recorder.WaitFor(Kind::Programmed, "ttyUSB0"));
    bench.Pull("ttyUSB0");
    ASSERT_TRUE(recorder.WaitFor(Kind::Unplugged, "ttyUSB0"));
    bench.Plug("ttyUSB0");
    ASSERT_EQ(station.wait_for(5s), std::future_status::ready);
    const StationCounts counts = station.get();
    EXPECT_EQ(counts.programmed, 2);
    EXPECT_EQ(work.runs["ttyUSB0"], 2);
}

TEST_F(LoopFixture, SeveralAcceptorsAreProgrammedAtOnce) {
    work.answering = {"a", "b", "c"};
    work.runTime = 500ms;
    bench.Plug("a");
    bench.Plug("b");
    bench.Plug("c");
    auto station = Run(3);
    ASSERT_EQ(station.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(station.get().programmed, 3);
    EXPECT_EQ(work.mostAtOnce, 3);
}

TEST_F(LoopFixture, AStopLetsTheRunGoingOnEndAndStartsNoOther) {
    work.answering = {"a", "b"};
    work.runTime = 400ms;
    bench.Plug("a");
    auto station = Run(std::nullopt);
    ASSERT_TRUE(recorder.WaitFor(Kind::Programming, "a"));
    control.RequestStop();
    bench.Plug("b");
    ASSERT_EQ(station.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(station.get().programmed, 1) << "the run of a was not cut off";
    EXPECT_EQ(work.runs.count("b"), 0U);
}

TEST_F(LoopFixture, EnterProgramsAgainAPortThatNeverVanishes) {
    work.answering = {"ttyS0"};
    bench.Plug("ttyS0");
    auto station = Run(2);
    ASSERT_TRUE(recorder.WaitFor(Kind::Programmed, "ttyS0"));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(work.runs["ttyS0"], 1) << "left alone until Enter";
    control.RequestRearm();
    ASSERT_EQ(station.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(station.get().programmed, 2);
}

// Every attempt at a port (its probe and its run, again after each Enter) is done by the one
// worker thread of that port, started with its first attempt.
TEST_F(LoopFixture, NoThreadIsStartedPerAttempt) {
    std::atomic<int> starts{0};
    start = [&starts](std::function<void()> serve) {
        ++starts;
        return std::thread(std::move(serve));
    };
    std::mutex mutex;
    std::set<std::thread::id> threads;
    const StationWork scripted = work.Work();
    StationWork recording{[&](const std::string& port) {
                              {
                                  std::lock_guard lock(mutex);
                                  threads.insert(std::this_thread::get_id());
                              }
                              return scripted.probe(port);
                          },
                          [&](const std::string& port) {
                              {
                                  std::lock_guard lock(mutex);
                                  threads.insert(std::this_thread::get_id());
                              }
                              return scripted.program(port);
                          }};
    work.answering = {"ttyS0"};
    work.runTime = 10ms;
    bench.Plug("ttyS0");
    auto station = std::async(std::launch::async, [&] {
        return RunStation(
            bench.Watcher(), recording,
            [this](const StationEvent& e, const StationCounts& c) { recorder(e, c); }, control, 3,
            retries, start);
    });
    for (int programmed = 1; programmed < 3; ++programmed) {
        ASSERT_TRUE(recorder.WaitFor(Kind::Programmed, "ttyS0", programmed));
        control.RequestRearm();
    }
    ASSERT_EQ(station.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(station.get().programmed, 3);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(threads.size(), 1U) << "three probes and three runs on one thread";
}

// A port pulled out for good takes its worker's thread with it; plugged in again, it gets a new
// one.
TEST_F(LoopFixture, APortPulledOutGivesItsWorkersThreadBack) {
    std::mutex mutex;
    std::condition_variable changed;
    int starts = 0;
    int running = 0;
    start = [&](std::function<void()> serve) {
        std::lock_guard lock(mutex);
        ++starts;
        ++running;
        return std::thread([&, serve = std::move(serve)] {
            serve();
            std::lock_guard ended(mutex);
            --running;
            changed.notify_all();
        });
    };
    auto noneRunning = [&] {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return running == 0; });
    };
    work.answering = {"ttyUSB0"};
    auto station = Run(2);
    bench.Plug("ttyUSB0");
    ASSERT_TRUE(recorder.WaitFor(Kind::Programmed, "ttyUSB0"));
    bench.Pull("ttyUSB0");
    ASSERT_TRUE(noneRunning()) << "the worker of the port gone ends";
    bench.Plug("ttyUSB0");
    ASSERT_EQ(station.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(station.get().programmed, 2);
    EXPECT_TRUE(noneRunning()) << "every worker ends with the station";
    std::lock_guard lock(mutex);
    EXPECT_EQ(starts, 2);
}

TEST_F(LoopFixture, AWatchThatFailsEndsTheLoopAfterTheRunGoingOn) {
    work.answering = {"a"};
    work.runTime = 300ms;
    bench.Plug("a");
    auto station = Run(std::nullopt);
    ASSERT_TRUE(recorder.WaitFor(Kind::Programming, "a"));
    bench.BreakTheList();
    ASSERT_EQ(station.wait_for(5s), std::future_status::ready);
    EXPECT_THROW(station.get(), EComPort);
    EXPECT_TRUE(recorder.WaitFor(Kind::Programmed, "a")) << "its end was still told";
}

}  // namespace
}  // namespace lirandol
