// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/ProgrammingRun.h"

#include <chrono>

#include "common/ScopeExit.h"
#include "link/EComPort.h"
#include "link/PortCommand.h"
#include "operations/ClosePortQuietly.h"
#include "operations/SlowOpen.h"
#include "protocol/CoinDataFrames.h"
#include "protocol/DeviceFrame.h"

namespace lirandol {

namespace {

constexpr std::chrono::milliseconds kAfterWrite{25};
constexpr std::chrono::milliseconds kAfterRead{5};
constexpr int kLastPosition = static_cast<int>(kCoinDataFrameCount) - 1;  // 186

}  // namespace

RunResult ProgButtonClick(RunContext& context) {
    return ProgramPort(context, context.state.FoundPortName);
}

RunResult ProgramPort(RunContext& context, const std::string& portName) {
    MainView& view = context.view;
    TBComPort& port = context.eu2ComPort;
    view.SetProgEnabled(false);
    view.SetExitEnabled(false);
    // No search may start inside a run: its clicks are handled when the run lets messages run.
    view.SetFindPortEnabled(false);

    bool completed = false;
    const ScopeExit restoreButtons([&] {
        if (!completed) {
            ClosePortQuietly(port);
            view.SetProgEnabled(true);
        }
        view.SetFindPortEnabled(true);
        view.SetExitEnabled(true);
    });

    view.SetProgressMax(kLastPosition);
    context.framesWritten = 0;
    context.replies = 0;
    {
        // The label names the port being opened only while the open is slow.
        const SlowOpenNotice notice(port, view, portName, true);
        PortCommand(port, portName, "INIT");
    }

    RunResult result;
    DeviceFrame frame;
    for (std::size_t i = 0; i < CoinDataFrames.size(); ++i) {
        if (context.stop != nullptr && context.stop->Requested()) {
            result.ending = Ending::Stopped;
            break;
        }
        frame = DecodeFrameText(CoinDataFrames[i]);
        // A write cut short by its timeout did not complete: the acceptor did not get the frame
        // whole, and going on would report a half-written memory as a finished run (after 187
        // timeouts of 1.5 s each on a line that never drains). A short or empty answer is no
        // error: the device's answers are not looked at.
        const int written = port.Write(frame.bytes.data(), static_cast<int>(frame.bytes.size()));
        if (written != static_cast<int>(frame.bytes.size())) {
            throw EComPort(ComError::Write);
        }
        // The line took the frame: it counts as written whatever comes of its answer.
        context.framesWritten = i + 1;
        // Both pauses are deadlines counted from the moment the line took the frame, so that a
        // wake-up that comes late is late once: it shortens what is left of the pause after it
        // (the acceptor sees the frames, not the read), and the next frame still starts 30 ms
        // after this one was on the line, never earlier and no later than the last wake-up.
        const Clock::TimePoint onTheLine = port.LastWriteOnTheLine().value_or(context.clock.Now());
        context.clock.SleepUntil(onTheLine + kAfterWrite);
        if (port.Read(frame.bytes.data(), static_cast<int>(frame.bytes.size())) > 0) {
            ++context.replies;
        }
        context.clock.SleepUntil(onTheLine + kAfterWrite + kAfterRead);
        view.SetProgressPosition(static_cast<int>(i));
    }
    result.framesWritten = context.framesWritten;
    result.replies = context.replies;

    // A receive notification still waiting runs now, while the port is open.
    view.ProcessMessages();
    PortCommand(port, portName, "DONE");
    view.SetProgEnabled(true);
    completed = true;
    return result;
}

}  // namespace lirandol
