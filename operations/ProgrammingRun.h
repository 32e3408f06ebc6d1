// The programming run: sends the 187 frames of the coin-data image to the port the search found.
#pragma once

#include <string>

#include "link/TBComPort.h"
#include "operations/Clock.h"
#include "operations/MainView.h"

namespace lirandol {

struct RunContext {
    MainView& view;
    TBComPort& eu2ComPort;
    Clock& clock;
};

// The "Прошить" button: runs on FoundPortName. Errors pass to the caller, after the buttons are
// set right and the port is closed.
void ProgButtonClick(RunContext& context);

// The same run on a named port, for running several at once, each with its own port object,
// view and thread.
void ProgramPort(RunContext& context, const std::string& portName);

}  // namespace lirandol
