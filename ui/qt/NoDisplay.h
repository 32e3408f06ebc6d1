// SPDX-License-Identifier: GPL-3.0-or-later
// Starting the window where there is no display to show it on: one line that says so, and exit
// status 1, instead of Qt's own lines about platform plugins and its abort.
#pragma once

namespace lirandol {

// Held while QApplication is made. With no display named at all (no DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM), it says so and ends the program at once. While it is held, Qt's messages are
// kept back: should Qt give up on its platform (a display named but not there), the one line is
// printed instead and the program ends; otherwise they are passed on when it is released.
class NoDisplayGuard {
  public:
    NoDisplayGuard();
    ~NoDisplayGuard();
    NoDisplayGuard(const NoDisplayGuard&) = delete;
    NoDisplayGuard& operator=(const NoDisplayGuard&) = delete;
};

// The line, without its end.
const char* NoDisplayMessage();

}  // namespace lirandol
