// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/PortFailure.h"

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
    // An open whose event thread the system would not start says so by its kind, on every
    // platform; its code is the system's reason, not the sign.
    if (port->ErrorKind() == PortErrorKind::ThreadFailed) {
        return PortTrouble::NoThread;
    }
    // Opened, and then the device went (an adapter pulled out during its probe).
    if (port->ErrorKind() == PortErrorKind::DeviceGone) {
        return PortTrouble::Gone;
    }
    switch (port->FailedStep()) {
        case ComError::NotFound:
            // A name that is no terminal, or that could never be one, was not pulled out.
            if (MeansNameIsNoPort(port->OsCode())) {
                return PortTrouble::None;
            }
            return PortTrouble::Gone;
        case ComError::Busy:
            return PortTrouble::Busy;
        default:
            return PortTrouble::None;
    }
}

PortFailure::PortFailure(std::exception_ptr error) : error_(std::move(error)) {
    if (!error_) {
        return;
    }
    try {
        std::rethrow_exception(error_);
    } catch (const WorkerNotStarted& e) {
        kind_ = PortErrorKind::ThreadFailed;
        osCode_ = e.code();
        trouble_ = PortTrouble::NoThread;
    } catch (const EComPort& e) {
        kind_ = e.ErrorKind();
        osCode_ = e.OsCode();
        trouble_ = TroubleOf(e);
    } catch (const std::system_error& e) {
        osCode_ = e.code();
    } catch (...) {
        // No error of a port's: no kind, no code, no trouble.
    }
}

}  // namespace lirandol
