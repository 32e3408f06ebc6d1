// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands/PortTrouble.h"

#include "cli/output/ErrorText.h"
#include "common/SystemErrorText.h"

namespace lirandol::cli {

std::string ThreadNotStartedText(const std::system_error& error) {
    // The code's reason in Russian is joined to the fixed sentence by WithReason.
    return WithReason("Не удалось запустить поток для порта", SystemErrorText(error.code()));
}

}  // namespace lirandol::cli
