// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/ErrorText.h"

#include "cli/args/PortNames.h"
#include "common/SystemErrorText.h"
#include "link/EComPort.h"
#include "ui/ErrorBox.h"

namespace lirandol::cli {

namespace {

// A std::system_error's text holds its reason already.
std::string Reason(const std::exception& error) {
    // A reason comes only from an EComPort with a nonzero OS code. Any other exception, or an OS
    // code of 0, gives an empty reason, so that WithReason adds nothing.
    const auto* port = dynamic_cast<const EComPort*>(&error);
    return port != nullptr && port->OsError() != 0 ? SystemErrorText(port->OsError())
                                                   : std::string();
}

}  // namespace

std::string DescribeError(const std::exception& error) {
    return WithReason(error.what(), Reason(error));
}

std::string WithReason(std::string_view message, const std::string& reason) {
    std::string text = ErrorBoxText(message);
    if (!reason.empty()) {
        // For example, message "A" with reason "B" gives ErrorBoxText("A") followed by " (B)".
        text += " (" + reason + ")";
    }
    return text;
}

std::string DescribeError(std::string_view port, const std::exception& error) {
    // The port goes through PrintableName before ": " is added.
    return PrintableName(port) + ": " + DescribeError(error);
}

}  // namespace lirandol::cli
