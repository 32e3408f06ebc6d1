// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/TBComPort.h"

#include <climits>
#include <exception>
#include <utility>

#include "common/ScopeExit.h"
#include "link/EComPort.h"
#include "link/TComThread.h"

namespace lirandol {

namespace {

int ClampToInt(std::size_t count) {
    return count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

std::size_t ToSize(int count) {
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

}  // namespace

TBComPort::TBComPort(std::unique_ptr<SerialBackend> backend, HandOverQueue& owner)
    : backend_(std::move(backend)), owner_(owner) {
    backend_->SetNoteSink([this](const std::string& note) {
        if (OnTraceNote) {
            OnTraceNote(note);
        }
    });
}

TBComPort::~TBComPort() {
    try {
        Close();
    } catch (...) {
        // The port is closed all the same; the object is going away, so nobody is told.
    }
}

bool TBComPort::SetPort(std::string name) {
    if (connected_) {
        return false;
    }
    port_ = std::move(name);
    return true;
}

void TBComPort::Open() {
    if (connected_) {
        return;
    }
    backend_->SetOpenWait(OpenWait{OpenTimeout, OnOpenWait});
    backend_->OpenDevice(port_);
    connected_ = true;
    try {
        backend_->SetBufferSizes(InBufSize, OutBufSize);
        backend_->ApplyLineSettings(
            LineSettings{BaudRateValue(BaudRate), DataBits(ByteSize), Parity, StopBits});
        backend_->ApplyTimeouts(ToSystemTimeouts(Timeouts));
        notificationsStopped_ = false;
        const std::uint64_t number = ++threadNumber_;
        thread_ = std::make_unique<TComThread>(
            *backend_, owner_,
            [this, number](LineEvents events) { DispatchEvents(number, events); });
    } catch (...) {
        backend_->CloseDevice();
        connected_ = false;
        throw;
    }
}

void TBComPort::Close() {
    if (!connected_ || closing_) {
        return;
    }
    closing_ = true;
    const ScopeExit endClosing([this] { closing_ = false; });
    // From here on line events are not handed over.
    thread_->HoldEvents();
    // The output the writes reported as sent leaves first, while DTR and RTS are still on, and
    // before the purge below could discard it.
    const int outputStuck = backend_->DrainOutput();
    // Every step is tried, and the device is released, whichever of them fails: a port kept open
    // by a failed close would refuse every later open of it until the program ends. The first
    // failure is raised once the port is closed.
    std::exception_ptr failure;
    const auto attempt = [&failure](auto&& step) {
        try {
            step();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    };
    attempt([this] { backend_->SetDtr(false); });
    attempt([this] { backend_->SetRts(false); });
    attempt([this] { backend_->AbortPendingIo(); });
    const std::exception_ptr watchFailure = StopEventThread();
    ReleaseDevice();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (outputStuck != 0) {
        // Output that did not leave in time would not leave by keeping the port, and a run that
        // ends here must not be reported as a success.
        throw EComPort(ComError::Write, outputStuck);
    }
    if (watchFailure) {
        // The line could not be watched: what it sent meanwhile was never seen, so "nothing came"
        // would be a guess.
        std::rethrow_exception(watchFailure);
    }
}

std::exception_ptr TBComPort::StopEventThread() noexcept {
    if (!thread_) {
        return nullptr;
    }
    if (dispatchingThread_ == threadNumber_) {
        // Closing from inside this thread's own dispatch: it is blocked until this call returns,
        // so it cannot be waited for here; it ends on its own right after.
        thread_->StopFromDispatch();
    } else {
        // Runs the dispatch the thread may be blocked on: a receive notification waiting since
        // before the close reaches OnRxChar now, while the port is still open.
        thread_->StopAndWait();
    }
    std::exception_ptr failure = thread_->Failure();
    thread_.reset();
    return failure;
}

void TBComPort::ReleaseDevice() noexcept {
    try {
        backend_->ClearBuffers(true, true);
    } catch (...) {
        // Releasing the device below discards whatever is left all the same.
    }
    backend_->CloseDevice();
    connected_ = false;
}

void TBComPort::DispatchEvents(std::uint64_t thread, LineEvents events) noexcept {
    // Other line events have no handler.
    if ((events & kEventRxChar) == 0 || notificationsStopped_ || !OnRxChar || !connected_) {
        return;
    }
    const std::uint64_t outer = std::exchange(dispatchingThread_, thread);
    try {
        const std::size_t count = backend_->InputCount();
        if (count > 0) {
            OnRxChar(*this, ClampToInt(count));
        }
    } catch (...) {
        // A failing receive handler is not the user's business: the port stops notifying until
        // it is opened again, and stays usable otherwise.
        notificationsStopped_ = true;
    }
    dispatchingThread_ = outer;
}

void TBComPort::ClearBuffers(bool input, bool output) {
    if (!connected_) {
        throw EComPort(ComError::PurgeComm);
    }
    backend_->ClearBuffers(input, output);
}

int TBComPort::Write(const void* buffer, int count) {
    if (!connected_) {
        throw EComPort(ComError::Write);
    }
    const std::span bytes(static_cast<const std::uint8_t*>(buffer), ToSize(count));
    const std::size_t written = backend_->Write(bytes);
    if (OnTrace) {
        OnTrace(TraceDirection::Sent, bytes.first(std::min(written, bytes.size())));
    }
    return ClampToInt(written);
}

int TBComPort::Read(void* buffer, int count) {
    if (!connected_) {
        throw EComPort(ComError::Read);
    }
    const std::span into(static_cast<std::uint8_t*>(buffer), ToSize(count));
    const std::size_t read = into.empty() ? 0 : backend_->Read(into);
    if (OnTrace && read > 0) {
        OnTrace(TraceDirection::Received, into.first(std::min(read, into.size())));
    }
    return ClampToInt(read);
}

int TBComPort::InputCount() {
    if (!connected_) {
        throw EComPort(ComError::Read);
    }
    return ClampToInt(backend_->InputCount());
}

void TBComPort::CheckPresent() {
    if (!connected_) {
        throw EComPort(ComError::Read);
    }
    backend_->CheckPresent();
}

}  // namespace lirandol
