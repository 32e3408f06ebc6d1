// SPDX-License-Identifier: GPL-3.0-or-later
// How the command line reports an error: the message as the error box shows it, then, where the
// failure carries one, the system's own reason in brackets, so that a technician has more to go
// on than "Ошибка функции SetupComm.". The window's error box keeps the message alone.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <system_error>

namespace lirandol::cli {

// "Ошибка функции SetupComm. (Нет такого устройства)": the reason of an EComPort is its OS code's
// text; other errors are told by their own text.
std::string DescribeError(const std::exception& error);

// A message with the full stop of the error box, and " (reason)" after it unless it is empty.
std::string WithReason(std::string_view message, const std::string& reason);

// The same after the port it happened on: "ttyUSB0: Порт занят другой программой.".
std::string DescribeError(std::string_view port, const std::exception& error);

// The operating system's reason for one of its error codes (errno; GetLastError() on Windows) in
// the user's language: on Linux Russian for the errors the tool meets and the system's own text
// for any other, on Windows the system's text in the user's language.
std::string SystemErrorText(int code);
// The same for an error code of the system's categories; any other category's own message.
std::string SystemErrorText(const std::error_code& code);

}  // namespace lirandol::cli
