// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/PortFailure.h"

#include <cerrno>

#include "link/OsErrorCode.h"

namespace lirandol {

PortTrouble TroubleOf(const std::exception& error) {
    if (dynamic_cast<const WorkerNotStarted*>(&error) != nullptr) {
        return PortTrouble::NoThread;
    }
    const auto* port = dynamic_cast<const EComPort*>(&error);
    if (port == nullptr) {
        return PortTrouble::None;
    }
    if (port->ErrorKind() == PortErrorKind::ThreadFailed) {
        return PortTrouble::NoThread;
    }
    // Opened, and then the device went (an adapter pulled out during its probe).
    if (port->ErrorKind() == PortErrorKind::DeviceGone) {
        return PortTrouble::Gone;
    }
    switch (port->Kind()) {
        case ComError::NotFound:
            // A name that is no terminal, or that could never be one, was not pulled out.
            if (MeansNameIsNoPort(port->OsCode())) {
                return PortTrouble::None;
            }
            return PortTrouble::Gone;
        case ComError::Busy:
            return PortTrouble::Busy;
        case ComError::SetupComm:
            // An open whose event thread could not start carries std::thread's errno (on POSIX
            // systems only: elsewhere it is no system error code, and none is kept).
            return port->OsError() == EAGAIN ? PortTrouble::NoThread : PortTrouble::None;
        default:
            return PortTrouble::None;
    }
}

namespace {

// Calls `read` with the failure's error object; `none` when there is no failure or the error is
// no std::exception.
template <typename Result, typename Reader>
Result Read(const std::exception_ptr& error, Result none, Reader read) {
    if (!error) {
        return none;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return read(e);
    } catch (...) {
        return none;
    }
}

}  // namespace

std::optional<PortErrorKind> PortFailure::Kind() const {
    return Read(error_, std::optional<PortErrorKind>(),
                [](const std::exception& e) -> std::optional<PortErrorKind> {
                    if (dynamic_cast<const WorkerNotStarted*>(&e) != nullptr) {
                        return PortErrorKind::ThreadFailed;
                    }
                    if (const auto* port = dynamic_cast<const EComPort*>(&e)) {
                        return port->ErrorKind();
                    }
                    return std::nullopt;
                });
}

std::error_code PortFailure::OsCode() const {
    return Read(error_, std::error_code(), [](const std::exception& e) {
        if (const auto* system = dynamic_cast<const std::system_error*>(&e)) {
            return system->code();
        }
        if (const auto* port = dynamic_cast<const EComPort*>(&e)) {
            return port->OsCode();
        }
        return std::error_code();
    });
}

PortTrouble PortFailure::Trouble() const {
    return Read(error_, PortTrouble::None, [](const std::exception& e) { return TroubleOf(e); });
}

}  // namespace lirandol
