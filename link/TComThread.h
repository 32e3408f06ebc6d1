// SPDX-License-Identifier: GPL-3.0-or-later
// The event thread of an open port: it waits for line events and hands each one to the thread
// that owns the port object, blocking until the owner has run it. It exists from the end of an
// open to the end of the close.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "link/HandOverQueue.h"
#include "link/SerialBackend.h"

namespace lirandol {

class TComThread {
  public:
    // Runs on the owner thread, from the hand-over; must not throw.
    using Dispatch = std::function<void(LineEvents)>;

    // Sets the device up to report every line event (as many as its driver accepts) and starts
    // the thread that waits for them. Raises EComPort (SetupComm, with the system's code) when
    // the device refuses even received characters and line errors, or the system cannot start
    // the thread.
    TComThread(SerialBackend& backend, HandOverQueue& owner, Dispatch dispatch);
    // Ends a thread that neither StopAndWait nor StopFromDispatch has ended. Only safe while the
    // thread is not waiting on a hand-over.
    ~TComThread();
    TComThread(const TComThread&) = delete;
    TComThread& operator=(const TComThread&) = delete;

    // Owner: events seen from now on are held back, neither handed over nor lost, until
    // ReleaseEvents or a stop. A close holds them while it drops the modem lines, so that nothing
    // new is dispatched once a close has begun, and a close that fails loses nothing.
    void HoldEvents();
    void ReleaseEvents();

    // Owner, outside this thread's dispatch: stops the thread and waits for it to end, running
    // meanwhile the dispatch it is blocked on, if any. Nothing after that is dispatched.
    void StopAndWait() noexcept;
    // Owner, from inside this thread's own dispatch (which it cannot wait for): stops the thread
    // without waiting. The thread ends when that dispatch returns and never touches the backend
    // again, so the device may be released at once.
    void StopFromDispatch() noexcept;

    // Owner: why the thread stopped watching before it was asked to (the event wait failed), or
    // null. Then no line event is handed over any more; the port object raises this at its close,
    // so that a port that could not be watched is never taken for a silent one.
    std::exception_ptr Failure() const;

  private:
    struct State;
    static void Run(const std::shared_ptr<State>& state, SerialBackend& backend,
                    HandOverQueue& owner, const Dispatch& dispatch);
    void RequestStop() noexcept;

    std::shared_ptr<State> state_;  // shared with the thread, which may outlive this object
    SerialBackend& backend_;
    HandOverQueue& owner_;
    std::thread thread_;
};

}  // namespace lirandol
