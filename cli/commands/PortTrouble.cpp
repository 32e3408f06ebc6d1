// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands/PortTrouble.h"

#include <cerrno>

#include "cli/output/ErrorText.h"
#include "common/SystemErrorText.h"
#include "link/EComPort.h"
#include "link/OsErrorCode.h"

namespace lirandol::cli {

PortTrouble TroubleOf(const std::exception& error) {
    const auto* port = dynamic_cast<const EComPort*>(&error);
    if (port == nullptr) {
        return PortTrouble::None;
    }
    switch (port->Kind()) {
        case ComError::NotFound:
            // A name that is no terminal, or that could never be one, was not pulled out.
            return MeansNameIsNoPort(port->OsCode()) ? PortTrouble::None : PortTrouble::Gone;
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

std::string ThreadNotStartedText(const std::system_error& error) {
    return WithReason("Не удалось запустить поток для порта", SystemErrorText(error.code()));
}

}  // namespace lirandol::cli
