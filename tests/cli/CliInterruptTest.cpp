// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol-cli interrupted as a technician interrupts it: Ctrl+C, a kill, the terminal closed,
// in the middle of a run, of a search and of a run on many acceptors at once. The action stops
// between two frames, the port is closed through the normal close, the tool says how far it got
// and exits with 128 + the signal's number; right after, another user's instance opens the same
// port and programs it (an exclusive flag left set would refuse anyone but root).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sim/VirtualAcceptor.h"
#include "tests/cli/PtyPeer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Emulator.h"
#include "tests/support/ImageBytes.h"

namespace lirandol::test {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kFrameSize = 5;

long long Milliseconds(SteadyClock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// The other user every later instance runs as: nobody, where the tests run as root; the test's
// own user otherwise, which is no root either.
ChildOptions AnotherUser() {
    ChildOptions options;
    if (::geteuid() == 0) {
        options.user = kNobody;
    }
    return options;
}

struct SignalCase {
    const char* name;
    int signal;
    int status;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

std::string NameOf(const ::testing::TestParamInfo<SignalCase>& info) {
    return info.param.name;
}

const auto kSignals =
    ::testing::Values(SignalCase{"SIGINT", SIGINT, 130}, SignalCase{"SIGTERM", SIGTERM, 143},
                      SignalCase{"SIGHUP", SIGHUP, 129});

class CliInterrupt : public ::testing::TestWithParam<SignalCase> {
  protected:
    // A program --port on `peer` by another user, from the start: the port is free and usable.
    void ExpectAnotherUserProgramsIt(PtyPeer& peer) {
        peer.Forget();
        // The plain line answers nothing: written without waiting for an answer.
        ChildProcess again(cli.Path(), {"program", "--port", peer.PortName(), "--no-probe"},
                           AnotherUser());
        const ChildEnding ending = again.Finish();
        EXPECT_EQ(ending.status, 0) << ending.err;
        EXPECT_EQ(ending.out,
                  "Прошивка завершена: " + peer.PortName() + ", ответил на 0 из 187 кадров\n");
        ASSERT_TRUE(peer.WaitUntilClosed(2000ms));
        EXPECT_EQ(peer.Received(), ImageBytes());
    }

    SharedCopy cli{LIRANDOL_CLI_PATH};
};

TEST_P(CliInterrupt, ARunStopsBetweenFramesClosesThePortAndSaysHowManyWentOut) {
    const SignalCase c = GetParam();
    PtyPeer peer;
    OpenToEveryone(peer.DevicePath());
    ChildProcess run(cli.Path(), {"program", "--port", peer.PortName(), "--no-probe"});
    ASSERT_TRUE(peer.WaitForBytes(20 * kFrameSize, 10s));
    run.Signal(c.signal);
    const SteadyClock::time_point signalled = SteadyClock::now();
    const ChildEnding ending = run.Finish();
    const auto took = SteadyClock::now() - signalled;
    ASSERT_TRUE(peer.WaitUntilClosed(2000ms));

    const Bytes received = peer.Received();
    const std::size_t frames = received.size() / kFrameSize;
    std::printf("%s: exit %d after %lld ms, %zu frames\n", c.name, ending.status,
                Milliseconds(took), frames);
    EXPECT_EQ(ending.signal, 0) << "killed by the signal";
    EXPECT_EQ(ending.status, c.status);
    // Whole frames only, and the image's own, from its start.
    EXPECT_EQ(received.size() % kFrameSize, 0U);
    const Bytes image = ImageBytes();
    EXPECT_TRUE(std::equal(received.begin(), received.end(), image.begin()));
    EXPECT_LT(frames, 187U);
    EXPECT_EQ(ending.err, peer.PortName() + ": Прошивка прервана: записано " +
                              std::to_string(frames) + " из 187 кадров.\n");
    EXPECT_EQ(ending.out, "");
    // The frame under way, then the close: well under a second.
    EXPECT_LT(took, 1000ms);

    ExpectAnotherUserProgramsIt(peer);
}

TEST_P(CliInterrupt, ASearchStopsInTheMiddleOfItsProbeAndTriesNoOtherPort) {
    const SignalCase c = GetParam();
    PtyPeer first;  // answers nothing
    PtyPeer second;
    OpenToEveryone(first.DevicePath());
    ChildProcess search(cli.Path(),
                        {"find", "--ports", first.PortName() + "," + second.PortName()});
    ASSERT_TRUE(first.WaitUntilOpen(5s));
    std::this_thread::sleep_for(300ms);
    search.Signal(c.signal);
    const SteadyClock::time_point signalled = SteadyClock::now();
    const ChildEnding ending = search.Finish();
    const auto took = SteadyClock::now() - signalled;
    std::printf("%s: exit %d after %lld ms\n", c.name, ending.status, Milliseconds(took));

    EXPECT_EQ(ending.signal, 0) << "killed by the signal";
    EXPECT_EQ(ending.status, c.status);
    EXPECT_EQ(ending.out, first.PortName() + "\n");
    EXPECT_EQ(ending.err, "Поиск прерван.\n");
    EXPECT_FALSE(second.EverOpened());
    // Without the stop the probe would have gone on for another 700 ms.
    EXPECT_LT(took, 500ms);

    // The port is free for anyone: another user's search gives it its whole second.
    ChildProcess again(cli.Path(), {"find", "--ports", first.PortName()}, AnotherUser());
    const ChildEnding after = again.Finish();
    EXPECT_EQ(after.status, 1) << after.err;
    EXPECT_EQ(after.out, first.PortName() + "\nНе найден\n");
}

// `simulate` runs its acceptors until one of the same signals, then says what each received.
TEST_P(CliInterrupt, SimulateEndsWithEachAcceptorsReport) {
    const SignalCase c = GetParam();
    ChildProcess simulate(LIRANDOL_CLI_PATH, {"simulate", "--count", "2"});
    ASSERT_TRUE(simulate.WaitForLines(2, 10s)) << "the acceptors' ports";
    simulate.Signal(c.signal);
    const ChildEnding ending = simulate.Finish();

    EXPECT_EQ(ending.signal, 0) << "killed by the signal";
    EXPECT_EQ(ending.status, 4) << "nobody programmed them: no memory holds the image";
    EXPECT_EQ(ending.err, "");
    std::vector<std::string> lines;
    std::istringstream out(ending.out);
    for (std::string line; std::getline(out, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 4U) << ending.out;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lines[2 + i], lines[i] +
                                    ": открытий: 0, принято байт: 0, кадров записи: 0, концов "
                                    "блока: 0, память не совпадает с образом");
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterrupt, kSignals, NameOf);

using CliInterruptAll = CliInterrupt;

// Every worker stops at its next frame and closes its port; the table says, for each acceptor,
// how many frames it got.
TEST_P(CliInterruptAll, EveryRunStopsBetweenFramesAndTheTableSaysHowFarEachGot) {
    if (!test::Emulator().empty()) {
        GTEST_SKIP() << "the signal must come while every run is between two frames, a real-time "
                        "moment that under "
                     << test::Emulator() << " (every thread emulated) passes before it is sent";
    }
    const SignalCase c = GetParam();
    std::vector<std::unique_ptr<VirtualAcceptor>> acceptors;
    std::string ports;
    for (int i = 0; i < 3; ++i) {
        acceptors.push_back(std::make_unique<VirtualAcceptor>());
        OpenToEveryone(acceptors.back()->DevicePath());
        ports += (i == 0 ? "" : ",") + acceptors.back()->PortName();
    }
    ChildProcess run(cli.Path(), {"program", "--all", "--ports", ports});
    for (const auto& acceptor : acceptors) {
        ASSERT_TRUE(
            acceptor->WaitFor([](const AcceptorReport& r) { return r.frames.size() >= 20; }, 10s));
    }
    run.Signal(c.signal);
    const ChildEnding ending = run.Finish();
    EXPECT_EQ(ending.signal, 0) << "killed by the signal";
    EXPECT_EQ(ending.status, c.status) << ending.out << ending.err;
    for (const auto& acceptor : acceptors) {
        ASSERT_TRUE(acceptor->WaitFor([](const AcceptorReport& r) { return !r.portOpen; }, 2s));
        const AcceptorReport report = acceptor->Report();
        EXPECT_EQ(report.skippedBytes, 0U);
        const std::regex row(acceptor->PortName() + " +[0-9.]+ с  прервано: записано " +
                             std::to_string(report.frames.size()) +
                             " из 187 кадров, ответил на [0-9]+ из 187 кадров\n");
        EXPECT_TRUE(std::regex_search(ending.out, row)) << ending.out;
    }
    // Each port is free for anyone.
    ChildProcess again(cli.Path(), {"find", "--all", "--ports", ports}, AnotherUser());
    const ChildEnding after = again.Finish();
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.err, "");
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterruptAll, kSignals, NameOf);

// A second signal while the first is being dealt with ends the tool at once: here the run is
// stuck in a write to a line that takes nothing in, which would last almost another second.
TEST(CliInterruptTwice, ASecondSignalEndsTheToolAtOnce) {
    VirtualAcceptor acceptor;
    acceptor.StopDraining();
    // Straight to the run, so that the first signal finds it in a write the line does not take.
    ChildProcess run(LIRANDOL_CLI_PATH, {"program", "--no-probe", "--port", acceptor.PortName()});
    ASSERT_TRUE(acceptor.WaitFor([](const AcceptorReport& r) { return r.portOpen; }, 5s));
    std::this_thread::sleep_for(50ms);
    run.Signal(SIGTERM);
    // Past the moment in which signals count as one request.
    std::this_thread::sleep_for(600ms);
    run.Signal(SIGINT);
    const SteadyClock::time_point signalled = SteadyClock::now();
    const ChildEnding ending = run.Finish();
    const auto took = SteadyClock::now() - signalled;
    std::printf("exit %d %lld ms after the second signal\n", ending.status, Milliseconds(took));
    EXPECT_EQ(ending.status, 130);
    EXPECT_THAT(ending.err, ::testing::HasSubstr("повторный сигнал"));
    EXPECT_LT(took, 500ms);
}

// A reader of the output that has gone away (`lirandol-cli program | head -0`) ends the output,
// not the programming; that the output was lost is then told, and the exit status is not 0.
TEST(CliBrokenPipe, TheRunGoesOnWhenNobodyReadsTheOutput) {
    VirtualAcceptor acceptor;
    ChildOptions options;
    options.closedStandardOutput = true;
    ChildProcess run(LIRANDOL_CLI_PATH, {"program", "--ports", acceptor.PortName()}, options);
    const ChildEnding ending = run.Finish();
    EXPECT_EQ(ending.signal, 0) << "killed by signal " << ending.signal;
    EXPECT_EQ(ending.status, 2) << ending.err;
    EXPECT_EQ(ending.err,
              "lirandol-cli: не удалось записать на стандартный вывод (Обрыв канала)\n");
    ASSERT_TRUE(acceptor.WaitFor([](const AcceptorReport& r) { return !r.portOpen; }, 2s));
    EXPECT_EQ(acceptor.Report().received, ImageBytes());
}

}  // namespace
}  // namespace lirandol::test
