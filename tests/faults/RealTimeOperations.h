// SPDX-License-Identifier: GPL-3.0-or-later
// The search and the run as a user's click runs them, in real time: the platform's backend on a
// virtual acceptor's pseudo-terminal, the system clock, and a recording view. At the end of each
// test, every descriptor and thread the test made must be gone again.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/EComPort.h"
#include "link/PortCommand.h"
#include "link/TBComPort.h"
#include "operations/PortSearch.h"
#include "operations/ProgrammingRun.h"
#include "operations/SearchState.h"
#include "sim/VirtualAcceptor.h"
#include "tests/faults/InterposedBackend.h"
#include "tests/support/HandOverWait.h"
#include "tests/support/ProcessResources.h"
#include "tests/support/RecordingView.h"

namespace lirandol::test {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// How soon after a fault the action must have ended.
inline constexpr auto kFaultBound = 2s;

inline bool PortOpen(const AcceptorReport& r) {
    return r.portOpen;
}
inline bool Vanished(const AcceptorReport& r) {
    return r.vanished;
}

inline long long Milliseconds(SteadyClock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

class RealTimeOperations : public ::testing::Test {
  protected:
    RealTimeOperations() {
        // A sanitizer's runtime starts a helper thread of its own with the first thread the
        // program starts: start one here, so that the counts below compare this test's alone.
        // A joined thread stays listed in /proc/self/task until the system has let it go, which
        // on a busy machine can be after join() returns: wait for its entry to go before counting.
        pid_t tid = 0;
        std::thread([&tid] { tid = gettid(); }).join();
        const std::string entry = "/proc/self/task/" + std::to_string(tid);
        EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(entry); })) << entry;
        atStart_ = CurrentResources();
    }

    // Every descriptor and thread made by the test body is gone once its objects are.
    void TearDown() override {
        port.reset();
        const bool same = WaitUntil([&] { return CurrentResources().SameHoldings(atStart_); });
        EXPECT_TRUE(same) << "at the start: " << Describe(atStart_)
                          << "; at the end: " << Describe(CurrentResources());
    }

    // The acceptor's port object, as the main window makes it; `hooks` run in front of its
    // writes and reads.
    void MakePort(InterposedBackend::Hooks hooks = {}) {
        port = std::make_unique<TBComPort>(std::make_unique<InterposedBackend>(std::move(hooks)));
        ApplyEu2PortSettings(*port);
        port->OnRxChar = [this](TBComPort& sender, int count) {
            eu2ComPortRxChar(view, clock, state, sender, count);
        };
    }

    // "Найти порт" over exactly these ports; returns when the search ended.
    SteadyClock::time_point Search(const std::vector<std::string>& ports) {
        SearchContext context{view, *port, clock, state,
                              [ports](std::vector<std::string>& list) { list = ports; }};
        FindPortButtonClick(context);
        return SteadyClock::now();
    }

    struct Ending {
        std::optional<std::string> error;  // the message of the error that ended it
        SteadyClock::time_point at;
    };

    // "Прошить" on `portName`, as after a search that found it.
    Ending Run(const std::string& portName) {
        state.TakeAsFound(portName);
        view.progEnabled = true;
        RunContext context{view, *port, clock, state};
        try {
            ProgButtonClick(context);
        } catch (const EComPort& e) {
            return {e.what(), SteadyClock::now()};
        }
        return {std::nullopt, SteadyClock::now()};
    }

    // For the record of what each fault did.
    static void PrintEnding(const Ending& ending, SteadyClock::time_point fault) {
        std::printf("ended %lld ms after the fault: %s\n", Milliseconds(ending.at - fault),
                    ending.error ? ending.error->c_str() : "no error");
    }

    // What the run's error path leaves: every button enabled, the port closed, its device and
    // event thread released (`beforeRun` was taken with the same acceptors alive).
    void ExpectRunErrorPathLeftItReady(const std::string& devicePath,
                                       const ProcessResources& beforeRun) {
        EXPECT_TRUE(view.exitEnabled);
        EXPECT_TRUE(view.progEnabled);
        EXPECT_TRUE(view.findEnabled);
        EXPECT_FALSE(port->Connected());
        EXPECT_EQ(DescriptorsOpenOn(devicePath), 0U);
        EXPECT_TRUE(WaitUntil([&] { return CurrentResources().threads == beforeRun.threads; }))
            << "threads before the run: " << beforeRun.threads
            << ", now: " << CurrentResources().threads;
    }

    // The same port object finds a fresh acceptor at once.
    void ExpectNextSearchFinds() {
        VirtualAcceptor fresh;
        Search({fresh.PortName()});
        EXPECT_TRUE(state.PortFound);
        EXPECT_EQ(state.FoundPortName, fresh.PortName());
        EXPECT_EQ(view.label, fresh.PortName() + "...Ok");
        EXPECT_TRUE(view.progEnabled);
        EXPECT_TRUE(view.findEnabled);
        EXPECT_FALSE(port->Connected());
    }

    RecordingView view;
    SystemClock clock;
    SearchState state;  // the search's, as the window that owns the port keeps it
    std::unique_ptr<TBComPort> port;

  private:
    ProcessResources atStart_;
};

}  // namespace lirandol::test
