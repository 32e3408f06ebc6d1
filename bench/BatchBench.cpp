// SPDX-License-Identifier: GPL-3.0-or-later
// Reports, in one run, what programming many acceptors at once costs against one:
//   - the wall time of a batch of 1, 4 and 8 virtual acceptors (probe all, then program all),
//     each against one acceptor's run;
//   - probing 8 and 32 answering ports at once against one port's probe, in rounds that take
//     turns ("batch_bench probe" runs only this part);
//   - the shortest gap from one frame's start to the next on plain pseudo-terminals, as the
//     system took the frames (see WriteTimes.h), in single runs and in a batch of 64: it must
//     never be under the frame's line time plus the 25 + 5 ms pauses, 35.21 ms. Run it beside
//     busy loops to see it under load ("batch_bench gaps" runs only this part).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "batch/Batch.h"
#include "bench/DrainingPeer.h"
#include "bench/WriteTimes.h"
#include "tests/support/VirtualAcceptors.h"

namespace {

using namespace lirandol;
using Seconds = std::chrono::duration<double>;
using test::VirtualAcceptors;

void ReportFrameGaps(int ports, int repeats) {
    for (int i = 0; i < repeats; ++i) {
        bench::DrainingPeer peer(ports);
        bench::ForgetWrites();
        const std::vector<RunOutcome> outcomes = ProgramAll(peer.PortNames());
        const bench::FrameGaps gaps = bench::GapsOfWrites();
        int programmed = 0;
        for (const RunOutcome& outcome : outcomes) {
            programmed += outcome.state == RunOutcome::State::Programmed ? 1 : 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last bytes come in
        const std::size_t bytes = peer.StopAndCount();
        std::printf(
            "frame gaps, %d port%s at once: shortest %.3f ms over %zu gaps of %zu frames, %zu of "
            "%d bytes arrived, %d/%d programmed\n",
            ports, ports == 1 ? "" : "s",
            std::chrono::duration<double, std::milli>(gaps.shortest).count(), gaps.gaps,
            gaps.frames, bytes, ports * 935, programmed, ports);
    }
}

double Time(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// `find --all` over `count` answering ports against one port's probe, in `rounds` that take
// turns, so that a change in the machine's load meets both alike.
void ReportProbeAll(int count, int rounds) {
    VirtualAcceptors one(1);
    VirtualAcceptors many(count);
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const double oneProbe = Time([&] { ProbeAll(one.ports); });
        int found = 0;
        const double manyProbes = Time([&] {
            for (const ProbeOutcome& outcome : ProbeAll(many.ports)) {
                found += outcome.found ? 1 : 0;
            }
        });
        ratios.push_back(manyProbes / oneProbe);
        std::printf(
            "find --all: 1 port %.4f s, %d ports %.4f s, %.4f x one port's probe, %d/%d "
            "found\n",
            oneProbe, count, manyProbes, manyProbes / oneProbe, found, count);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("find --all over %d ports: median %.4f x, best %.4f x one port's probe\n", count,
                ratios[ratios.size() / 2], ratios.front());
}

int main(int argc, char** argv) {
    // "gaps": the frame gaps alone; "probe": find --all alone.
    const std::string only = argc > 1 ? argv[1] : "";
    if (only == "probe") {
        ReportProbeAll(8, 3);
        ReportProbeAll(32, 5);
        return 0;
    }
    ReportFrameGaps(1, 3);
    ReportFrameGaps(64, 1);
    if (only == "gaps") {
        return 0;
    }
    double single = 0;
    for (int count : {1, 4, 8}) {
        VirtualAcceptors acceptors(count);
        double probe = 0;
        const double wall = Time([&] {
            probe = Time([&] { ProbeAll(acceptors.ports); });
            ProgramAll(acceptors.ports);
        });
        if (count == 1) {
            single = wall;
        }
        std::printf("batch of %d: %.3f s (probe %.3f s), %.4f x one acceptor, %d/%d intact\n",
                    count, wall, probe, wall / single, acceptors.Intact(), count);
    }

    ReportProbeAll(8, 3);
    ReportProbeAll(32, 5);
    return 0;
}
