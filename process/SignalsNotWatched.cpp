// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/SignalsNotWatched.h"

#include "common/SystemErrorText.h"

namespace lirandol {

// The message is built once here, so what() returns a pointer into text_ that lives as long as the
// exception.
SignalsNotWatched::SignalsNotWatched(std::error_code code)
    : std::system_error(code),
      text_("Не удалось запустить поток, ждущий сигналов. (" + SystemErrorText(code) + ")") {}

}  // namespace lirandol
