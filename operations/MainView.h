// SPDX-License-Identifier: GPL-3.0-or-later
// What the search and the programming run change in the main window, and the one thing they ask
// of its event loop. Each front end (Qt, Win32, command line, tests) implements it.
#pragma once

#include <string>

namespace lirandol {

class MainView {
  public:
    virtual ~MainView() = default;

    // PortNameLabel
    virtual std::string PortLabelText() const = 0;
    virtual void SetPortLabelText(const std::string& text) = 0;

    virtual void SetFindPortEnabled(bool enabled) = 0;  // FindPortButton
    virtual void SetProgEnabled(bool enabled) = 0;      // ProgButton
    virtual void SetExitEnabled(bool enabled) = 0;      // ExitButton

    // ProgressBar (minimum 0). A position set must show on the screen at once, although the run
    // lets no messages run between frames.
    virtual void SetProgressMax(int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;

    // Lets the event loop process every pending message, including the port's hand-over calls.
    virtual void ProcessMessages() = 0;

    // While the system holds an open up: the window is painted and tells the system it is alive,
    // but handles no input, which waits until the action has ended. Nothing for a view that is
    // no window.
    virtual void KeepPainted() {}
};

}  // namespace lirandol
