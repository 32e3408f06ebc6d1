// SPDX-License-Identifier: GPL-3.0-or-later
// The words for a port's worker that could not be started; what kept a probe or a run from its
// port (PortTrouble) is the engine's (batch/PortFailure.h).
#pragma once

#include <string>
#include <system_error>

#include "batch/PortFailure.h"

namespace lirandol::cli {

// The error of a port whose worker the system would not start (a process or user limit on
// threads): "Не удалось запустить поток для порта. (…)", with the reason in Russian.
std::string ThreadNotStartedText(const std::system_error& error);

}  // namespace lirandol::cli
