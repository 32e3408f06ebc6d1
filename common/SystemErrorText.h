// SPDX-License-Identifier: GPL-3.0-or-later
// The operating system's reason for one of its error codes, in the user's language, for the
// brackets after a message ("Ошибка функции SetupComm. (Нет такого устройства)"). One
// implementation per platform (common/linux/, common/win32/).
#pragma once

#include <string>
#include <system_error>

namespace lirandol {

// The reason for an error code of the platform (errno on Linux, GetLastError() on Windows): on
// Linux Russian for the errors the tool meets and the system's own text for any other, on Windows
// the system's text in the user's language.
std::string SystemErrorText(int code);
// The same for an error code of the system's categories; any other category's own message.
std::string SystemErrorText(const std::error_code& code);

}  // namespace lirandol
