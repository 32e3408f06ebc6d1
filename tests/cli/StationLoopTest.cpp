// The station loop with a port list the test changes and work the test scripts: several
// acceptors at once, a count, a stop and an Enter from other threads, a watch that fails.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/StationLoop.h"
#include "link/EComPort.h"
#include "link/PortChangeNotice.h"
#include "tests/cli/StationRecorder.h"

namespace lirandol::cli {
namespace {

using namespace std::chrono_literals;
using Kind = StationEvent::Kind;
using Strings = std::vector<std::string>;

// Ports the test plugs and pulls; each change is signalled as the system would.
class FakeBench {
  public:
    // The raw pointer to the notice is taken before ownership moves into the PortWatcher, so
    // Change can still signal through it. The lister takes the same mutex as Change and throws
    // EComPort once BreakTheList has run. Otherwise it returns the current ports in sorted order,
    // because they are kept in a std::set.
    FakeBench() {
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
    // The change is made under the lock and the notice fires after the lock is released. A list
    // taken because of the notice therefore already sees the change, and it is not blocked by the
    // thread that sent the notice.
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
    // This pointer does not own the notice; watcher_ owns it, so the pointer is valid only while
    // watcher_ exists.
    PortChangeNotice* notice_;
    std::unique_ptr<PortWatcher> watcher_;
};

// Work whose outcome per port the test sets; a run takes `runTime`.
struct ScriptedWork {
    std::mutex mutex;
    std::condition_variable cv;
    std::set<std::string> answering;
    // This counts finished runs per port. It is read by the test only after the station's future
    // is ready, or after a 200 ms wait.
    std::map<std::string, int> runs;
    std::chrono::milliseconds runTime{100};
    // runningAtOnce counts runs in progress right now, and mostAtOnce records the highest value it
    // ever reached. A value of 3 in mostAtOnce proves that three runs overlapped.
    int runningAtOnce = 0;
    int mostAtOnce = 0;

    // The probe reports a port as found only if it is in answering. Each run sleeps for runTime
    // without holding the lock, so runs on different ports can overlap. After the sleep it records
    // the run and wakes any waiter, and it returns the same result every time.
    StationWork Work() {
        return {[this](const std::string& port) {
                    std::lock_guard lock(mutex);
                    return StationProbe{answering.count(port) > 0, {}};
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
                    return StationRun{true, {}, 0.1, 187};
                }};
    }
};

struct LoopFixture : ::testing::Test {
    FakeBench bench;
    ScriptedWork work;
    StationRecorder recorder{5s};
    StationControl control;

    // std::async runs the station on its own thread, so the test can plug, pull, stop and rearm
    // while the loop runs. With count left empty, the loop runs until a stop or a failure. get()
    // on the future rethrows anything RunStation throws.
    std::future<StationCounts> Run(std::optional<int> count) {
        return std::async(std::launch::async, [this, count] {
            return RunStation(
                bench.Watcher(), work.Work(),
                [this](const StationEvent& e, const StationCounts& c) { recorder(e, c); }, control,
                count);
        });
    }
};

// The count is 2. ttyS0 is probed and stays silent, ttyUSB0 is programmed once, then pulled.
// Plugging it in again counts as a new acceptor, and its second programming reaches the count,
// which ends the loop.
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

// Three ports are present before the loop starts, and each run takes 500 ms. A mostAtOnce of 3
// shows that all three runs were going at the same moment.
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

// The stop comes while a's run is in progress. That run still finishes and is counted, but b,
// plugged after the stop, is never run.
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

// A port that stays plugged is not programmed again by itself. The 200 ms wait shows it stays at
// one run, and RequestRearm alone brings the second run, which reaches the count.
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

// The list breaks while a's run is in progress. The loop lets that run finish and report its end,
// then get() rethrows the watcher's EComPort.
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
}  // namespace lirandol::cli
