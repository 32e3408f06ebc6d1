// SPDX-License-Identifier: GPL-3.0-or-later
// A second lirandol-cli started while the first one holds the port: it ends at once with the busy
// message and exit status 3, and the first one's run goes on untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "sim/VirtualAcceptor.h"
#include "tests/support/CliProcess.h"
#include "tests/support/ImageBytes.h"

namespace lirandol::test {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

TEST(CliBusyPort, ASecondInstanceEndsAtOnceAndTheFirstRunIsUntouched) {
    VirtualAcceptor acceptor;
    BackgroundCli first(LIRANDOL_CLI_PATH, "program --port " + acceptor.PortName());
    ASSERT_TRUE(first.Started());
    // Its run under way: the probe before it had the port only until the reply came.
    ASSERT_TRUE(acceptor.WaitFor(
        [](const AcceptorReport& r) { return r.portOpen && !r.frames.empty(); }, 5s));

    for (const std::string arguments : {"program --port ", "find --ports "}) {
        SCOPED_TRACE(arguments);
        const SteadyClock::time_point started = SteadyClock::now();
        const CliResult second = RunCli(LIRANDOL_CLI_PATH, arguments + acceptor.PortName());
        const auto took = SteadyClock::now() - started;
        std::printf("%s: exit %d after %lld ms\n", arguments.c_str(), second.status,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        EXPECT_EQ(second.status, 3);
        // The port's name, the message, and the system's reason when the lock gave one (`program`
        // goes on with how far it got and what to do).
        const std::string said = acceptor.PortName() + ": Порт занят другой программой";
        EXPECT_TRUE(second.out.starts_with(said)) << second.out;
        EXPECT_EQ(second.out.find('\n'), second.out.size() - 1) << second.out;
        EXPECT_LT(took, 2s);
        EXPECT_TRUE(acceptor.Report().portOpen);  // still the first one's, mid-run
    }

    const CliResult result = first.Finish();
    EXPECT_EQ(result.status, 0) << result.out;
    // Its probe, then its run; the acceptor's answers are counted, whatever they are.
    const std::string name = acceptor.PortName();
    EXPECT_TRUE(result.out.starts_with(name + "\n" + name + "...Ok\nПрошивка завершена: " + name +
                                       ", ответил на "))
        << result.out;
    EXPECT_TRUE(result.out.ends_with(" из 187 кадров\n")) << result.out;
    ASSERT_TRUE(acceptor.WaitFor([](const AcceptorReport& r) { return !r.portOpen; }, 2s));
    const AcceptorReport report = acceptor.Report();
    EXPECT_EQ(report.received, ImageBytes());
    EXPECT_TRUE(report.MatchesImage());
    EXPECT_EQ(report.opens, 2);  // its probe and its run
}

}  // namespace
}  // namespace lirandol::test
