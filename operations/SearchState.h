// SPDX-License-Identifier: GPL-3.0-or-later
// What the search has found, kept by whoever owns the port it searches with (the main window, the
// command-line session, each worker of a batch) and read by the programming run that follows.
#pragma once

#include <string>

namespace lirandol {

struct SearchState {
    // Whether a reply frame has been recognised since the current search started.
    bool PortFound = false;
    // The port the port object named when the reply was recognised.
    std::string FoundPortName;
    // True from the first to the last step of FindPortButtonClick. While it is, the receive
    // handler leaves ProgButton alone; the search sets it when it ends.
    bool SearchInProgress = false;

    // What a search clears before its first port.
    void Forget() {
        PortFound = false;
        FoundPortName.clear();
    }
    // What a search that found `port` leaves: a run aimed at it without a search takes it as found,
    // so that a reply arriving during the run changes nothing.
    void TakeAsFound(const std::string& port) {
        PortFound = true;
        FoundPortName = port;
    }
};

}  // namespace lirandol
