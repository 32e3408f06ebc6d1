// SPDX-License-Identifier: GPL-3.0-or-later
// What a front end is told of a bench run, against virtual acceptors: each port's events in their
// order (probing, probed, programming, progress up to the last frame, the outcome), all on the
// thread that asked, and one worker thread per port for its probe and its run alike.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "batch/Batch.h"
#include "protocol/CoinDataFrames.h"
#include "tests/support/Emulator.h"
#include "tests/support/VirtualAcceptors.h"

namespace lirandol {
namespace {

using namespace std::chrono_literals;

// Every event as a word per port ("probing", "found", "programming", "progress", "programmed"),
// the progress counts, and whether each came on the thread that asked.
class Recorder final : public BatchObserver {
  public:
    void Probing(const std::string& port) override { Note(port, "probing"); }
    void Probed(const ProbeOutcome& outcome) override {
        Note(outcome.port, outcome.found ? "found" : outcome.failure ? "failed" : "silent");
    }
    void Programming(const std::string& port) override { Note(port, "programming"); }
    void Progress(const std::string& port, std::size_t sent, std::size_t total) override {
        if (events[port].empty() || events[port].back() != "progress") {
            Note(port, "progress");
        }
        sent_[port].push_back(sent);
        totals.push_back(total);
        onCaller = onCaller && std::this_thread::get_id() == caller_;
    }
    void RunEnded(const RunOutcome& outcome) override {
        Note(outcome.port,
             outcome.state == RunOutcome::State::Programmed ? "programmed" : "not programmed");
    }

    std::map<std::string, std::vector<std::string>> events;
    std::vector<std::size_t> totals;
    bool onCaller = true;
    const std::vector<std::size_t>& Sent(const std::string& port) { return sent_[port]; }

  private:
    void Note(const std::string& port, const char* what) {
        events[port].push_back(what);
        onCaller = onCaller && std::this_thread::get_id() == caller_;
    }
    std::thread::id caller_ = std::this_thread::get_id();
    std::map<std::string, std::vector<std::size_t>> sent_;
};

TEST(BatchObserver, EachPortIsToldInOrderOnTheCallingThreadByOneWorkerForProbeAndRun) {
    if (!test::Emulator().empty()) {
        GTEST_SKIP() << "the virtual acceptors must answer within the probe's real-time window, "
                     << "which under " << test::Emulator() << " (every thread emulated) they "
                     << "miss on a busy machine";
    }
    test::VirtualAcceptors acceptors(2);
    std::atomic<int> starts{0};
    PortWorkers workers([&starts](std::function<void()> serve) {
        ++starts;
        return std::thread(std::move(serve));
    });
    Recorder recorder;
    const std::vector<ProbeOutcome> probes =
        ProbeAll(acceptors.ports, nullptr, &recorder, &workers);
    ASSERT_EQ(probes.size(), 2U);
    const std::vector<RunOutcome> runs = ProgramAll(acceptors.ports, nullptr, &recorder, &workers);
    ASSERT_EQ(runs.size(), 2U);

    EXPECT_EQ(starts, 2) << "one worker per port, for its probe and its run";
    EXPECT_TRUE(recorder.onCaller);
    for (const std::string& port : acceptors.ports) {
        EXPECT_EQ(
            recorder.events[port],
            (std::vector<std::string>{"probing", "found", "programming", "progress", "programmed"}))
            << port;
        const std::vector<std::size_t>& sent = recorder.Sent(port);
        ASSERT_FALSE(sent.empty()) << port;
        EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end())) << port;
        EXPECT_EQ(sent.back(), kCoinDataFrameCount) << port;
    }
    for (const std::size_t total : recorder.totals) {
        EXPECT_EQ(total, kCoinDataFrameCount);
    }
    EXPECT_TRUE(acceptors.EveryPortClosed(2s));
    EXPECT_TRUE(acceptors.list[0]->Report().MatchesImage());
    EXPECT_TRUE(acceptors.list[1]->Report().MatchesImage());
}

// An observer that throws: the runs it was told of are let finish (they write into the bench's
// own state, and a run cut off would leave its acceptor half written), nothing more is told, and
// the error reaches the caller once every port is done.
TEST(BatchObserver, AnObserverThatThrowsIsRaisedOnceEveryRunHasEnded) {
    class Throwing final : public BatchObserver {
      public:
        void Progress(const std::string&, std::size_t, std::size_t) override {
            ++told;
            throw std::runtime_error("the front end failed");
        }
        void RunEnded(const RunOutcome&) override { ++told; }
        int told = 0;
    };
    test::VirtualAcceptors acceptors(2);
    PortWorkers workers;
    Throwing observer;
    EXPECT_THROW(ProgramAll(acceptors.ports, nullptr, &observer, &workers), std::runtime_error);
    EXPECT_EQ(observer.told, 1);
    // Each run had ended: the image is whole at once, not in the 6.6 s a run takes.
    for (const auto& acceptor : acceptors.list) {
        EXPECT_TRUE(
            acceptor->WaitFor([](const AcceptorReport& r) { return r.MatchesImage(); }, 2s));
    }
    EXPECT_TRUE(acceptors.EveryPortClosed(2s));
}

}  // namespace
}  // namespace lirandol
