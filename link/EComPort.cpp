// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/EComPort.h"

#include "link/OsErrorCode.h"

namespace lirandol {

namespace {

// Shared by ComErrorMessage and PermissionDeniedMessage, so the text that names dialout has a
// single spelling.
constexpr std::string_view kPermissionDeniedInDialout =
    "Нет прав на открытие порта: добавьте пользователя в группу dialout и войдите в систему "
    "заново";

}  // namespace

// The group is spliced into the same sentence as the constant, so only the group name differs
// between the two texts.
std::string PermissionDeniedMessage(std::string_view group) {
    if (group.empty()) {
        return std::string(kPermissionDeniedInDialout);
    }
    return "Нет прав на открытие порта: добавьте пользователя в группу " + std::string(group) +
           " и войдите в систему заново";
}

std::string_view ComErrorMessage(ComError kind) {
    switch (kind) {
        case ComError::NotFound:
            return "Попытка открыть несуществующий COM-порт";
        case ComError::OwnTerminal:
            return "Это терминал, в котором работает сама программа, а не COM-порт";
        case ComError::Busy:
            return "Порт занят другой программой";
        case ComError::PermissionDenied:
            return kPermissionDeniedInDialout;
        case ComError::SetupComm:
            return "Ошибка функции SetupComm";
        case ComError::OpenTimedOut:
            return "Порт не открылся за отведённое время";
        case ComError::SetCommState:
            return "Ошибка функции SetCommState";
        case ComError::SetCommTimeouts:
            return "Ошибка функции SetCommTimeouts";
        case ComError::PurgeComm:
            return "Ошибка функции PurgeComm";
        case ComError::EscapeCommFunction:
            return "Ошибка функции EscapeCommFunction";
        case ComError::Write:
            return "Ошибка записи в порт";
        case ComError::Read:
            return "Ошибка чтения из порта";
        case ComError::Registry:
            return "Ошибка обращения к системному реестру";
    }
    // Reached only for a value outside the enumerators, since every case returns; the text is
    // generic.
    return "Ошибка последовательного порта";
}

std::string_view PortErrorKindName(PortErrorKind kind) {
    switch (kind) {
        case PortErrorKind::NotFound:
            return "not_found";
        case PortErrorKind::Busy:
            return "busy";
        case PortErrorKind::NoPermission:
            return "no_permission";
        case PortErrorKind::OwnTerminal:
            return "own_terminal";
        case PortErrorKind::OpenFailed:
            return "open_failed";
        case PortErrorKind::OpenTimedOut:
            return "open_timed_out";
        case PortErrorKind::SettingsFailed:
            return "settings_failed";
        case PortErrorKind::WriteFailed:
            return "write_failed";
        case PortErrorKind::ReadFailed:
            return "read_failed";
        case PortErrorKind::DeviceGone:
            return "device_gone";
        case PortErrorKind::ThreadFailed:
            return "thread_failed";
        case PortErrorKind::PortListFailed:
            return "port_list_failed";
    }
    // Reached only for a value outside the enumerators; scripts then see "unknown".
    return "unknown";
}

// Two passes: the first switch settles the open-time steps whatever the code says, and only the
// remaining steps are checked for a vanished device before taking their own kind.
PortErrorKind KindOfFailure(ComError step, const std::error_code& osError) {
    switch (step) {
        // What an open finds out before it holds the device: a device that answers "gone" there
        // was never there.
        case ComError::NotFound:
            return PortErrorKind::NotFound;
        case ComError::OwnTerminal:
            return PortErrorKind::OwnTerminal;
        case ComError::Busy:
            return PortErrorKind::Busy;
        case ComError::PermissionDenied:
            return PortErrorKind::NoPermission;
        case ComError::Registry:
            return PortErrorKind::PortListFailed;
        case ComError::OpenTimedOut:
            return PortErrorKind::OpenTimedOut;
        default:
            break;
    }
    // An empty code is never treated as gone, so Read with osError 0 stays ReadFailed; only a
    // non-empty code that MeansDeviceGone accepts turns a Write, Read or settings failure into
    // DeviceGone.
    if (osError && MeansDeviceGone(osError)) {
        return PortErrorKind::DeviceGone;
    }
    switch (step) {
        case ComError::Write:
            return PortErrorKind::WriteFailed;
        case ComError::Read:
            return PortErrorKind::ReadFailed;
        case ComError::SetCommState:
        case ComError::SetCommTimeouts:
        case ComError::PurgeComm:
        case ComError::EscapeCommFunction:
            return PortErrorKind::SettingsFailed;
        default:
            // By now the only enumerator left is SetupComm, so it and any value outside the enum
            // become OpenFailed.
            return PortErrorKind::OpenFailed;
    }
}

// Zero gives a default-constructed code, which tests false and has value 0, so OsError() returns 0
// and KindOfFailure skips the gone check.
std::error_code PlatformErrorCode(int osError) {
    return osError == 0 ? std::error_code() : std::error_code(osError, PlatformErrorCategory());
}

// Every constructor ends in the five-argument one: the kind comes from KindOfFailure unless given,
// and the message from ComErrorMessage unless given.
EComPort::EComPort(ComError kind, int osError) : EComPort(kind, PlatformErrorCode(osError)) {}

// The int is turned into an error_code twice, once for KindOfFailure and once for the stored code;
// both give the same value.
EComPort::EComPort(ComError kind, int osError, const std::string& message)
    : EComPort(kind, KindOfFailure(kind, PlatformErrorCode(osError)), PlatformErrorCode(osError),
               message) {}

EComPort::EComPort(ComError kind, std::error_code osError)
    : EComPort(kind, KindOfFailure(kind, osError), osError) {}

// The caller chooses the kind, but the text still follows the step, so a ThreadFailed kind can
// carry, say, SetupComm's message.
EComPort::EComPort(ComError kind, PortErrorKind errorKind, std::error_code osError)
    : EComPort(kind, errorKind, osError, std::string(ComErrorMessage(kind))) {}

// std::runtime_error keeps the message, so what() returns the user text, while the step, kind and
// code are stored beside it.
EComPort::EComPort(ComError kind, PortErrorKind errorKind, std::error_code osError,
                   const std::string& message)
    : std::runtime_error(message), kind_(kind), errorKind_(errorKind), osError_(osError) {}

}  // namespace lirandol
