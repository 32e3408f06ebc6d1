// SPDX-License-Identifier: GPL-3.0-or-later
// The programming run: sends the 187 frames of the coin-data image to the port the search found.
#pragma once

#include <cstddef>
#include <string>

#include "link/TBComPort.h"
#include "operations/Clock.h"
#include "operations/MainView.h"
#include "operations/SearchState.h"
#include "operations/StopToken.h"

namespace lirandol {

struct RunContext {
    MainView& view;
    TBComPort& eu2ComPort;
    Clock& clock;
    SearchState& state;               // the search's that found the port
    const StopToken* stop = nullptr;  // none: the run cannot be stopped
    // Set by the run as it goes: the frames the line took whole, also when an error then ends the
    // run (the device pulled out while the run waits for a frame's answer).
    std::size_t framesWritten = 0;
    // Set by the run as it goes: the frames after which the device answered with any byte. The
    // answers are not looked at: this is a count for the technician, not a verdict.
    std::size_t replies = 0;
};

struct RunResult {
    Ending ending = Ending::Completed;
    std::size_t framesWritten = 0;  // frames the line took whole
    std::size_t replies = 0;        // frames after which any byte came back
};

// The "Прошить" button: runs on FoundPortName. Errors pass to the caller, after the buttons are
// set right and the port is closed. A stop ends the run before the next frame (a frame begun is
// always finished, pauses and all); the port is then closed as after the last frame.
RunResult ProgButtonClick(RunContext& context);

// The same run on a named port, for running several at once, each with its own port object,
// view and thread.
RunResult ProgramPort(RunContext& context, const std::string& portName);

}  // namespace lirandol
