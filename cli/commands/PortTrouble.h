// SPDX-License-Identifier: GPL-3.0-or-later
// What kept a probe or a run from a port, where station mode treats it otherwise than as the
// acceptor's failure: it tries again later, or takes the port as unplugged.
#pragma once

#include <exception>
#include <string>
#include <system_error>

namespace lirandol::cli {

enum class PortTrouble {
    None,
    NoThread,  // the system gave no thread for the port's worker or its event thread
    Busy,      // another program holds the port
    Gone,      // the port is not there (any more)
};

// The trouble an error raised by a probe or a run stands for.
PortTrouble TroubleOf(const std::exception& error);

// The error of a port whose worker the system would not start (a process or user limit on
// threads): "Не удалось запустить поток для порта. (…)", with the reason in Russian.
std::string ThreadNotStartedText(const std::system_error& error);

}  // namespace lirandol::cli
