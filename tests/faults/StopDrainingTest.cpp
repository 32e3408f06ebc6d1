// SPDX-License-Identifier: GPL-3.0-or-later
// A line that stops taking bytes in (an acceptor that no longer drains its input, a line held by
// flow control): the run's first frame cannot go out, and the run ends with the write error
// instead of waiting out 187 write timeouts and calling that a success.
#include "tests/faults/RealTimeOperations.h"

namespace lirandol::test {
namespace {

using StopDraining = RealTimeOperations;

TEST_F(StopDraining, TheRunEndsWithTheWriteErrorOnceTheFirstWriteTimesOut) {
    VirtualAcceptor acceptor;
    acceptor.StopDraining();
    MakePort();
    const ProcessResources beforeRun = CurrentResources();

    const SteadyClock::time_point started = SteadyClock::now();
    const Ending ending = Run(acceptor.PortName());
    // The fault is there from the start: the bound counts from the click.
    PrintEnding(ending, started);
    EXPECT_EQ(ending.error, "Ошибка записи в порт");
    EXPECT_LE(ending.at - started, kFaultBound);
    EXPECT_TRUE(view.positions.empty());
    ExpectRunErrorPathLeftItReady(acceptor.DevicePath(), beforeRun);

    acceptor.StopDraining(false);
    EXPECT_TRUE(acceptor.Report().frames.empty());  // the frame was discarded, not sent late
    ExpectNextSearchFinds();
}

}  // namespace
}  // namespace lirandol::test
