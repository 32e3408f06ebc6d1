// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/TComThread.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/ScopeExit.h"
#include "link/EComPort.h"
#include "link/OsErrorCode.h"

namespace lirandol {

struct TComThread::State {
    enum class Gate { Open, Held, Stopped };

    std::mutex mutex;
    std::condition_variable changed;
    Gate gate = Gate::Open;
    // A dispatch is posted or running: a stop must wait for it (and run it).
    bool handingOver = false;
    // The event wait failed: the thread ended with this.
    std::exception_ptr failure;

    bool Stopped() {
        std::lock_guard lock(mutex);
        return gate == Gate::Stopped;
    }
};

TComThread::TComThread(SerialBackend& backend, HandOverQueue& owner, Dispatch dispatch)
    : state_(std::make_shared<State>()), backend_(backend), owner_(owner) {
    backend.WatchEvents(kAllLineEvents);
    // The thread gets its own copies: after StopFromDispatch it outlives this object.
    try {
        thread_ = std::thread([state = state_, &backend, &owner, dispatch = std::move(dispatch)] {
            Run(state, backend, owner, dispatch);
        });
    } catch (const std::system_error& error) {
        // The system gives no more threads (a process or user limit): the open fails with the
        // message of any other failure to set the device up, of its own kind, with the system's
        // reason kept beside it. std::thread reports an errno value (the generic category), which
        // is the OS code only where errno is the category of the port calls' codes; on Windows it
        // is no system error code, and the trace names no reason.
        const bool isTheOsCode = error.code().category() == PlatformErrorCategory();
        throw EComPort(ComError::SetupComm, PortErrorKind::ThreadFailed,
                       isTheOsCode ? error.code() : std::error_code());
    }
}

TComThread::~TComThread() {
    if (thread_.joinable()) {
        RequestStop();
        thread_.join();
    }
}

void TComThread::Run(const std::shared_ptr<State>& state, SerialBackend& backend,
                     HandOverQueue& owner, const Dispatch& dispatch) {
    using Gate = State::Gate;
    while (!state->Stopped()) {
        LineEvents events = 0;
        try {
            events = backend.WaitEvents(kAllLineEvents);
        } catch (...) {
            // The device cannot be watched any more: notifications end here, and the owner learns
            // why at the close (a device that has gone is no failure here: the wait reports it as
            // an event).
            std::lock_guard lock(state->mutex);
            state->failure = std::current_exception();
            return;
        }
        if (events == 0) {
            return;  // cancelled: a stop is under way
        }
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->gate != Gate::Held; });
            if (state->gate == Gate::Stopped) {
                return;  // the stop takes precedence over events not yet handed over
            }
            state->handingOver = true;
        }
        const bool ran = owner.PostAndWait([&] {
            // Cleared on the owner, inside the call, so that a stop waiting for this dispatch
            // sees it finished as soon as the call returns.
            const ScopeExit finish([&state] {
                std::lock_guard lock(state->mutex);
                state->handingOver = false;
            });
            dispatch(events);
        });
        if (!ran) {
            return;  // the owner's queue went away with its thread
        }
    }
}

std::exception_ptr TComThread::Failure() const {
    std::lock_guard lock(state_->mutex);
    return state_->failure;
}

void TComThread::HoldEvents() {
    std::lock_guard lock(state_->mutex);
    if (state_->gate == State::Gate::Open) {
        state_->gate = State::Gate::Held;
    }
}

void TComThread::ReleaseEvents() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->gate == State::Gate::Held) {
            state_->gate = State::Gate::Open;
        }
    }
    state_->changed.notify_all();
}

void TComThread::RequestStop() noexcept {
    {
        std::lock_guard lock(state_->mutex);
        state_->gate = State::Gate::Stopped;
    }
    state_->changed.notify_all();
    backend_.CancelWait();
}

void TComThread::StopAndWait() noexcept {
    if (!thread_.joinable()) {
        return;
    }
    RequestStop();
    const auto handOverFinished = [this] {
        std::lock_guard lock(state_->mutex);
        return !state_->handingOver;
    };
    // The calls on an owner's queue are dispatches of port objects, which catch their own errors;
    // should one throw all the same, it is not this thread's and the wait goes on.
    for (;;) {
        try {
            owner_.RunUntil(handOverFinished);
            break;
        } catch (...) {
        }
    }
    thread_.join();
}

void TComThread::StopFromDispatch() noexcept {
    if (!thread_.joinable()) {
        return;
    }
    RequestStop();
    thread_.detach();
}

}  // namespace lirandol
