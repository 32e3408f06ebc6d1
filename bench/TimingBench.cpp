// SPDX-License-Identifier: GPL-3.0-or-later
// Reports, in one run, what a programming run and a port search cost against the virtual
// acceptor on a pseudo-terminal:
//   - a programming run's wall time against its floor: 187 frames, each on the line for its line
//     time (5 bytes of 10 bits at 9600 baud, which the write waits out also on a pseudo-terminal)
//     and followed by the fixed 25 ms and 5 ms pauses;
//   - the CPU time of that run (the whole process, the acceptor's thread included);
//   - the shortest gap from one frame to the next as the system took them (see WriteTimes.h),
//     which must never be under the line time plus the 25 + 5 ms pauses, 35.208 ms;
//   - the time a search spends per port beyond its 1000 ms wait, over silent ports;
//   - how often a one-second probe of a silent port that a stop may cut short gives up the
//     processor (voluntary context switches, of the probing thread and of the whole process):
//     a wait that blocks until its deadline or the stop costs a handful, one that looks at the
//     stop every few milliseconds one per look; both as --all probes and as the probe of a named
//     port that ends at the reply.
//
//   - what reaching a deadline exactly costs the processor: the thread's CPU time over 200
//     deadlines 35 ms apart (a frame's), on the least timer slack as during a run, and how late
//     each was reached.
//
//   timing_bench [run|search|probe|deadlines] [REPEATS]    one part alone, REPEATS times
//                                                          (default 3)
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/WriteTimes.h"
#include "link/HandOverQueue.h"
#include "link/PortCommand.h"
#include "link/Sleep.h"
#include "link/TBComPort.h"
#include "operations/Clock.h"
#include "operations/MainView.h"
#include "operations/PortProbe.h"
#include "operations/PortSearch.h"
#include "operations/ProgrammingRun.h"
#include "protocol/CoinDataFrames.h"
#include "sim/PseudoTerminal.h"
#include "sim/VirtualAcceptor.h"

namespace {

using namespace lirandol;
using Seconds = std::chrono::duration<double>;

class QuietView final : public MainView {
  public:
    std::string PortLabelText() const override { return label_; }
    void SetPortLabelText(const std::string& text) override { label_ = text; }
    void SetFindPortEnabled(bool) override {}
    void SetProgEnabled(bool) override {}
    void SetExitEnabled(bool) override {}
    void SetProgressMax(int) override {}
    void SetProgressPosition(int) override {}
    void ProcessMessages() override { HandOverQueue::ForCurrentThread().RunPending(); }

  private:
    std::string label_;
};

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long VoluntarySwitches(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_nvcsw;
}

struct Port {
    QuietView view;
    SystemClock clock;
    SearchState state;
    TBComPort eu2ComPort;
    Port() {
        ApplyEu2PortSettings(eu2ComPort);
        eu2ComPort.OnRxChar = [this](TBComPort& sender, int count) {
            eu2ComPortRxChar(view, clock, state, sender, count);
        };
    }
};

void BenchProgrammingRun(int repeats) {
    const double lineSeconds = 5.0 * 10.0 / 9600.0;
    const double floorSeconds = static_cast<double>(kCoinDataFrameCount) * (lineSeconds + 0.030);
    std::printf("programming run (floor %.3f s = 187 x (%.2f ms line + 25 ms + 5 ms))\n",
                floorSeconds, lineSeconds * 1000.0);
    for (int i = 0; i < repeats; ++i) {
        VirtualAcceptor acceptor;
        Port port;
        port.state.TakeAsFound(acceptor.PortName());
        RunContext context{port.view, port.eu2ComPort, port.clock, port.state};
        const double cpuBefore = ProcessCpuSeconds();
        bench::ForgetWrites();
        const auto start = std::chrono::steady_clock::now();
        ProgButtonClick(context);
        const double wall = Seconds(std::chrono::steady_clock::now() - start).count();
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        const bench::FrameGaps gaps = bench::GapsOfWrites();
        const bool intact = acceptor.WaitFor(
            [](const AcceptorReport& r) { return r.MatchesImage(); }, std::chrono::seconds(2));
        std::printf(
            "  run %d: %.3f s, %.4f x floor, cpu %.3f s (%.2f %% of wall), shortest gap "
            "at the writer %.3f ms (longest %.3f ms) over %zu gaps, image %s\n",
            i + 1, wall, wall / floorSeconds, cpu, 100.0 * cpu / wall,
            std::chrono::duration<double, std::milli>(gaps.shortest).count(),
            std::chrono::duration<double, std::milli>(gaps.longest).count(), gaps.gaps,
            intact ? "intact" : "NOT intact");
    }
}

void BenchSearch(int ports) {
    std::vector<std::unique_ptr<VirtualAcceptor>> silent;
    std::vector<std::string> names;
    for (int i = 0; i < ports; ++i) {
        silent.push_back(std::make_unique<VirtualAcceptor>());
        silent.back()->StaySilent();
        names.push_back(silent.back()->PortName());
    }
    Port port;
    SearchContext context{port.view, port.eu2ComPort, port.clock, port.state,
                          [&names](std::vector<std::string>& list) { list = names; }};
    const auto start = std::chrono::steady_clock::now();
    FindPortButtonClick(context);
    const double wall = Seconds(std::chrono::steady_clock::now() - start).count();
    const double perPort = wall / ports;
    std::printf("search over %d silent ports: %.3f s, %.2f ms per port beyond the 1000 ms wait\n",
                ports, wall, (perPort - 1.0) * 1000.0);
}

// A plain pseudo-terminal nobody answers on, so that nothing but the probe runs in the process.
// `endAtReply`: as the probe of a named port (program --port), which ends as soon as the reply
// is recognised, rather than as the probes of --all and station mode.
void BenchSilentProbe(bool endAtReply) {
    PseudoTerminal silent;
    silent.CloseSlave();
    Port port;
    const StopToken stop;  // never requested: the wait lasts its whole second
    const long threadBefore = VoluntarySwitches(RUSAGE_THREAD);
    const long processBefore = VoluntarySwitches(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    if (endAtReply) {
        ProbeStep(port.eu2ComPort, port.clock, silent.PortName(), &stop, {},
                  {.endWhenFound = &port.state});
        port.eu2ComPort.Close();
    } else {
        ProbePort(port.eu2ComPort, port.clock, port.state, silent.PortName(), &stop);
    }
    const double wall = Seconds(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "silent probe%s of %.3f s: %ld voluntary context switches of the probing thread, %ld of "
        "the process\n",
        endAtReply ? " ending at the reply" : "", wall,
        VoluntarySwitches(RUSAGE_THREAD) - threadBefore,
        VoluntarySwitches(RUSAGE_SELF) - processBefore);
}

void BenchDeadlines() {
    constexpr int kDeadlines = 200;
    constexpr auto kApart = std::chrono::milliseconds(35);
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    timespec cpuStart{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    std::chrono::nanoseconds latest{0};
    std::chrono::nanoseconds total{0};
    auto deadline = std::chrono::steady_clock::now();
    for (int i = 0; i < kDeadlines; ++i) {
        deadline += kApart;
        ReachDeadline(deadline);
        const auto late = std::chrono::steady_clock::now() - deadline;
        latest = std::max(latest, late);
        total += late;
    }
    timespec cpuEnd{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    const double cpuMicros = static_cast<double>(cpuEnd.tv_sec - cpuStart.tv_sec) * 1e6 +
                             static_cast<double>(cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e3;
    std::printf(
        "%d deadlines %lld ms apart: cpu %.1f us a deadline (%.3f %% of a core), reached %.2f us "
        "late on average, %.1f us at the latest\n",
        kDeadlines, static_cast<long long>(kApart.count()), cpuMicros / kDeadlines,
        100.0 * cpuMicros / 1e6 / (kDeadlines * 0.035),
        std::chrono::duration<double, std::micro>(total).count() / kDeadlines,
        std::chrono::duration<double, std::micro>(latest).count());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (only == "deadlines") {
        for (int i = 0; i < repeats; ++i) {
            BenchDeadlines();
        }
        return 0;
    }
    if (only == "probe") {
        for (int i = 0; i < repeats; ++i) {
            BenchSilentProbe(false);
            BenchSilentProbe(true);
        }
        return 0;
    }
    if (only != "search") {
        BenchProgrammingRun(repeats);
    }
    if (only != "run") {
        for (int i = 0; i < (only == "search" ? repeats : 1); ++i) {
            BenchSearch(4);
        }
    }
    return 0;
}
