// SPDX-License-Identifier: GPL-3.0-or-later
// The end of the desktop session (SIGTERM when the session logs out, SIGHUP when the terminal that
// started the program goes, SIGINT): the action in progress stops at its next safe point through
// the token, the port is closed as usual, and then the window closes and the program ends.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include "operations/StopToken.h"

class QWidget;

namespace lirandol {

// The request itself: a stop token, and a descriptor that becomes readable once it is set, for
// the event loop to notice. Made before any thread starts, so that whatever asks for the end
// (the signal-watching thread) may do so at any time.
class SessionEnd {
  public:
    SessionEnd();  // raises std::system_error when the system gives no descriptor
    ~SessionEnd();
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // Any thread, a signal handler too: an atomic store and a write.
    void Request() noexcept;
    const StopToken& Token() const { return token_; }

    int Descriptor() const { return fd_; }
    // Takes the wake-up in, so that the descriptor is quiet again.
    void TakeWakeUp() noexcept;

  private:
    StopToken token_;
    int fd_ = -1;
};

// On the GUI thread, once the end is requested: a modal box open over the window is closed, then
// the window. A close asked for while a handler runs happens when that handler, stopped by the
// token, has returned (the window's own rule).
class SessionEndWatch : public QObject {
  public:
    SessionEndWatch(SessionEnd& end, QWidget& window);

  private:
    QSocketNotifier notifier_;
};

}  // namespace lirandol
