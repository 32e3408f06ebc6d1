// SPDX-License-Identifier: GPL-3.0-or-later
// Open and close cycles of one port object against an acceptor that streams bytes the whole time
// its port is open: every way a close can meet a receive notification (none yet, one waiting,
// one just run, one that closes the port itself), over and over. Every cycle must end in time,
// and the process must hold as many descriptors and threads at the end as at the start. Run under
// ThreadSanitizer this is the proof that the event thread, the hand-over and the close do not
// race.
//
// LIRANDOL_STRESS_CYCLES sets the number of cycles (200 unless set; scripts/run-stress.sh runs
// 2,000).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "link/HandOverQueue.h"
#include "link/PortCommand.h"
#include "link/TBComPort.h"
#include "sim/VirtualAcceptor.h"
#include "tests/support/HandOverWait.h"
#include "tests/support/ProcessResources.h"

namespace lirandol::test {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr auto kCycleBound = 2s;  // a cycle that takes longer has failed
constexpr auto kHangLimit = 20s;  // a cycle that takes this long is stuck: end the process

int CyclesFromEnvironment() {
    const char* text = std::getenv("LIRANDOL_STRESS_CYCLES");
    const int cycles = text != nullptr ? std::atoi(text) : 0;
    return cycles > 0 ? cycles : 200;
}

// Ends the process with the stuck cycle's number if a cycle never ends: a deadlock must not
// leave the test waiting for ever.
class HangWatch {
  public:
    HangWatch()
        : thread_([this] {
              while (!done_.load()) {
                  std::this_thread::sleep_for(100ms);
                  const auto started =
                      SteadyClock::time_point(SteadyClock::duration(since_.load()));
                  if (since_.load() != 0 && SteadyClock::now() - started > kHangLimit) {
                      std::fprintf(stderr, "cycle %d has not ended after %lld s: stuck\n",
                                   cycle_.load(), static_cast<long long>(kHangLimit / 1s));
                      std::abort();
                  }
              }
          }) {}
    ~HangWatch() {
        done_.store(true);
        thread_.join();
    }
    void Begin(int cycle) {
        cycle_.store(cycle);
        since_.store(SteadyClock::now().time_since_epoch().count());
    }
    void End() { since_.store(0); }

  private:
    std::atomic<bool> done_{false};
    std::atomic<int> cycle_{0};
    std::atomic<SteadyClock::rep> since_{0};
    std::thread thread_;
};

TEST(OpenCloseStress, EveryCycleEndsInTimeAndNothingIsLeftBehind) {
    const int cycles = CyclesFromEnvironment();
    VirtualAcceptor acceptor;
    acceptor.StaySilent();
    acceptor.SendNoise();
    HandOverQueue& queue = HandOverQueue::ForCurrentThread();
    HangWatch watch;

    TBComPort port;
    ApplyEu2PortSettings(port);
    std::size_t notifications = 0;
    std::size_t bytesRead = 0;
    int closesFromTheHandler = 0;
    bool closeFromTheHandler = false;
    port.OnRxChar = [&](TBComPort& sender, int count) {
        ++notifications;
        std::array<std::uint8_t, 256> buffer{};
        bytesRead += static_cast<std::size_t>(
            sender.Read(buffer.data(), std::min(count, static_cast<int>(buffer.size()))));
        if (closeFromTheHandler) {
            closeFromTheHandler = false;
            PortCommand(sender, sender.Port(), "DONE");
            ++closesFromTheHandler;
        }
    };

    const ProcessResources start = CurrentResources();
    const SteadyClock::time_point began = SteadyClock::now();
    SteadyClock::duration longest{};
    int cyclesWithBytes = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        watch.Begin(cycle);
        const SteadyClock::time_point cycleStart = SteadyClock::now();
        PortCommand(port, acceptor.PortName(), "INIT");
        ASSERT_TRUE(port.Connected()) << "cycle " << cycle;
        switch (cycle % 4) {
            case 0:  // closed at once, bytes or no bytes
                break;
            case 1:  // closed while a notification waits: the close runs it
                cyclesWithBytes += WaitForHandOver(queue, 500ms) ? 1 : 0;
                break;
            case 2:  // the notification runs first, then the close
                cyclesWithBytes += WaitForHandOver(queue, 500ms) ? 1 : 0;
                queue.RunPending();
                break;
            case 3:  // the handler closes the port from inside its own notification
                cyclesWithBytes += WaitForHandOver(queue, 500ms) ? 1 : 0;
                closeFromTheHandler = true;
                queue.RunPending();
                closeFromTheHandler = false;
                break;
        }
        PortCommand(port, acceptor.PortName(), "DONE");
        const SteadyClock::duration took = SteadyClock::now() - cycleStart;
        watch.End();
        longest = std::max(longest, took);
        ASSERT_FALSE(port.Connected()) << "cycle " << cycle;
        ASSERT_LT(took, kCycleBound) << "cycle " << cycle;
    }
    const SteadyClock::duration total = SteadyClock::now() - began;

    // A port closed from inside its own notification lets its event thread end on its own, just
    // after: give those a moment.
    const bool same = WaitUntil([&] { return CurrentResources().SameHoldings(start); });
    const ProcessResources end = CurrentResources();
    EXPECT_TRUE(same) << "at the start: " << Describe(start) << "; at the end: " << Describe(end);

    const auto ms = [](SteadyClock::duration d) {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    std::printf(
        "cycles %d in %lld ms (longest %lld ms, mean %.2f ms); cycles that met a notification %d; "
        "notifications %zu, bytes read %zu, closes from the handler %d; opens the acceptor saw %d\n"
        "start: %s\nend:   %s\n",
        cycles, ms(total), ms(longest), static_cast<double>(ms(total)) / cycles, cyclesWithBytes,
        notifications, bytesRead, closesFromTheHandler, acceptor.Report().opens,
        Describe(start).c_str(), Describe(end).c_str());
    RecordProperty("cycles", cycles);
    RecordProperty("longest_cycle_ms", static_cast<int>(ms(longest)));
}

}  // namespace
}  // namespace lirandol::test
