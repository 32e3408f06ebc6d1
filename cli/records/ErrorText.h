// SPDX-License-Identifier: GPL-3.0-or-later
// How the command line reports an error: the message as the error box shows it, then, where the
// failure carries one, the system's own reason in brackets, so that a technician has more to go
// on than "Ошибка функции SetupComm.". The window's error box keeps the message alone.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace lirandol::cli {

// "Ошибка функции SetupComm. (Нет такого устройства)": the reason of an EComPort is its OS code's
// text; other errors are told by their own text.
std::string DescribeError(const std::exception& error);

// A message with the full stop of the error box, and " (reason)" after it unless it is empty.
std::string WithReason(std::string_view message, const std::string& reason);

// The same after the port it happened on: "ttyUSB0: Порт занят другой программой.".
std::string DescribeError(std::string_view port, const std::exception& error);

}  // namespace lirandol::cli
