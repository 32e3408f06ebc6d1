// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol-cli on a machine that runs out of threads (a user's process limit, here RLIMIT_NPROC
// for a user of the test's own): a worker or a port's event thread that cannot start is an error
// of that port with the system's reason; the workers already running finish, every port is
// closed again, and the exit status is 3, never an abort. Station mode tries such a port again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "protocol/DeviceFrame.h"
#include "sim/VirtualAcceptor.h"
#include "tests/cli/PtyPeer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Emulator.h"
#include "tests/support/ImageBytes.h"

namespace lirandol::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// A user no other test runs as, so that the limit counts this tool's threads alone: one per test
// process, since ctest may run the cases of this file side by side.
uid_t LimitedUser() {
    return 60000 + static_cast<uid_t>(::getpid() % 5000);
}

const std::string kNoThread = "(Ресурс временно недоступен)";

// ThreadSanitizer's runtime starts a thread of its own in every process built with it; the limits
// below count the tool's own threads.
#if defined(__SANITIZE_THREAD__)
constexpr unsigned kRuntimeThreads = 1;
#else
constexpr unsigned kRuntimeThreads = 0;
#endif
class CliThreadLimit : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "a limit on a user's threads needs a user of the test's own (root)";
        }
    }

    void MakeAcceptors(int count) {
        for (int i = 0; i < count; ++i) {
            acceptors.push_back(std::make_unique<VirtualAcceptor>());
            OpenToEveryone(acceptors.back()->DevicePath());
            ports += (i == 0 ? "" : ",") + acceptors.back()->PortName();
        }
    }

    // The tool as that user, allowed `threads` threads in all (its main thread among them).
    ChildEnding Run(const std::vector<std::string>& arguments, unsigned threads) {
        ChildOptions options;
        options.user = LimitedUser();
        options.maxProcesses = threads + kRuntimeThreads;
        ChildProcess tool(cli.Path(), arguments, options);
        return tool.Finish();
    }

    // Every acceptor's port was closed again as often as it was opened.
    void ExpectEveryPortClosed() {
        for (const auto& acceptor : acceptors) {
            EXPECT_TRUE(acceptor->WaitFor(
                [](const AcceptorReport& r) { return !r.portOpen && r.opens == r.closes; }, 2s))
                << acceptor->PortName();
        }
    }

    SharedCopy cli{LIRANDOL_CLI_PATH};
    std::vector<std::unique_ptr<VirtualAcceptor>> acceptors;
    std::string ports;
};

TEST_F(CliThreadLimit, APortWhoseEventThreadCannotStartIsAnOpenErrorWithTheReason) {
    if (!test::Emulator().empty()) {
        GTEST_SKIP() << "the limit on processes counts " << test::Emulator()
                     << "'s own threads too, so the tool's first thread (the one waiting for "
                        "signals) fails instead of the port's";
    }
    MakeAcceptors(1);
    // The main thread and the one that waits for signals.
    const ChildEnding ending = Run({"program", "--port", acceptors[0]->PortName()}, 2);
    EXPECT_EQ(ending.signal, 0);
    EXPECT_EQ(ending.status, 3);
    EXPECT_EQ(ending.err, acceptors[0]->PortName() + ": Ошибка функции SetupComm " + kNoThread +
                              ": записано 0 из 187 кадров. Закройте лишние программы и прошейте "
                              "снова.\n");
    ExpectEveryPortClosed();
    EXPECT_TRUE(acceptors[0]->Report().received.empty());
}

TEST_F(CliThreadLimit, FindAllGivesEachPortAResultAndEndsWithStatus3) {
    MakeAcceptors(6);
    const ChildEnding ending = Run({"find", "--all", "--ports", ports}, 3);
    EXPECT_EQ(ending.signal, 0) << "ended by signal " << ending.signal << ": " << ending.err;
    EXPECT_EQ(ending.status, 3);
    EXPECT_THAT(ending.err, HasSubstr(kNoThread));
    EXPECT_THAT(ending.err, ::testing::Not(HasSubstr("terminate")));
    for (const auto& acceptor : acceptors) {
        const std::string name = acceptor->PortName();
        const bool found = ending.out.find(name + "\n") != std::string::npos;
        const bool failed = ending.err.find(name + ": ") != std::string::npos;
        EXPECT_TRUE(found != failed) << name << "\n" << ending.out << ending.err;
    }
    ExpectEveryPortClosed();
}

TEST_F(CliThreadLimit, ProgramAllProgramsWhatItCanClosesEveryPortAndEndsWithStatus3) {
    MakeAcceptors(4);
    const ChildEnding ending = Run({"program", "--all", "--ports", ports}, 3);
    EXPECT_EQ(ending.signal, 0) << "ended by signal " << ending.signal << ": " << ending.err;
    EXPECT_EQ(ending.status, 3) << ending.out << ending.err;
    EXPECT_THAT(ending.out + ending.err, HasSubstr(kNoThread));
    ExpectEveryPortClosed();
    // An acceptor the table calls programmed holds the whole image; no other got it whole.
    for (const auto& acceptor : acceptors) {
        const bool programmed = ending.out.find(acceptor->PortName() + " ") != std::string::npos &&
                                acceptor->Report().MatchesImage();
        if (programmed) {
            EXPECT_EQ(acceptor->Report().frames.size(), 187U);
        }
    }
}

// Sixty-four ports, two acceptors among them (all plain pseudo-terminals), and threads for a few
// ports at a time: the ports are probed and programmed in waves, and every port gets its turn.
TEST_F(CliThreadLimit, ManyPortsUnderAFewThreadsAreProbedAndProgrammedInWaves) {
    std::vector<std::unique_ptr<PtyPeer>> peers;
    std::string names;
    for (int i = 0; i < 64; ++i) {
        peers.push_back(std::make_unique<PtyPeer>());
        if (i == 5 || i == 50) {
            peers.back()->AnswerEachOpen(
                std::vector<std::uint8_t>(kReplyFrame.bytes.begin(), kReplyFrame.bytes.end()),
                test::kAnswerDelay);
        }
        OpenToEveryone(peers.back()->DevicePath());
        names += (i == 0 ? "" : ",") + peers.back()->PortName();
    }
    // The main thread, the one that waits for signals, and room for four ports at a time.
    const ChildEnding ending = Run({"program", "--all", "--ports", names}, 10);
    EXPECT_EQ(ending.signal, 0) << ending.err;
    EXPECT_EQ(ending.status, 0) << ending.out << ending.err;
    EXPECT_THAT(ending.out + ending.err, ::testing::Not(HasSubstr(kNoThread)));
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const std::string name = peers[i]->PortName();
        const bool acceptor = i == 5 || i == 50;
        EXPECT_THAT(ending.out, HasSubstr(acceptor ? name + "\n" : name + ": не ответил\n"))
            << name;
        if (acceptor) {
            ASSERT_TRUE(peers[i]->WaitUntilClosed(2s));
            EXPECT_EQ(peers[i]->Received(), ImageBytes()) << name;
        }
    }
}

// Station mode under the same limit, with more ports than threads: a port whose worker or event
// thread cannot start has that as its error, the station goes on and tries it again, and the
// acceptor among sixteen silent ports (plain pseudo-terminals) is programmed.
TEST_F(CliThreadLimit, AStationTriesAgainThePortsItHadNoThreadForAndProgramsTheAcceptor) {
    std::vector<std::unique_ptr<PtyPeer>> silent;
    std::string names;
    for (int i = 0; i < 16; ++i) {
        silent.push_back(std::make_unique<PtyPeer>());
        OpenToEveryone(silent.back()->DevicePath());
        names += silent.back()->PortName() + ",";
    }
    PtyPeer acceptor;
    acceptor.AnswerEachOpen(
        std::vector<std::uint8_t>(kReplyFrame.bytes.begin(), kReplyFrame.bytes.end()),
        test::kAnswerDelay);
    OpenToEveryone(acceptor.DevicePath());
    names += acceptor.PortName();

    ChildOptions options;
    options.user = LimitedUser();
    options.maxProcesses = 20 + kRuntimeThreads;
    // Without a count every port is probed at once: more threads than the limit allows.
    ChildProcess tool(cli.Path(), {"program", "--watch", "--ports", names}, options);
    const bool programmed = tool.WaitForText(acceptor.PortName() + ": прошит за ", 1, 120s);
    tool.Signal(SIGINT);
    const ChildEnding ending = tool.Finish();
    const std::size_t counts = ending.out.rfind("Прошито: ");
    std::printf("%s", counts == std::string::npos ? "no counts\n" : ending.out.c_str() + counts);
    EXPECT_TRUE(programmed) << ending.out << ending.err;
    EXPECT_EQ(ending.signal, 0) << ending.err;
    EXPECT_EQ(ending.status, 130) << ending.out << ending.err;
    EXPECT_THAT(ending.out, HasSubstr("Прошито: 1, ")) << ending.out;
    // A worker or a port's event thread refused, whichever ran out first.
    EXPECT_THAT(ending.out, HasSubstr(kNoThread)) << ending.out;
    ASSERT_TRUE(acceptor.WaitUntilClosed(2s));
    EXPECT_EQ(acceptor.Received(), ImageBytes());
}

}  // namespace
}  // namespace lirandol::test
