#include "link/EComPort.h"

namespace lirandol {

namespace {

constexpr std::string_view kPermissionDeniedInDialout =
    "Нет прав на открытие порта: добавьте пользователя в группу dialout и войдите в систему "
    "заново";

}  // namespace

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
    return "Ошибка последовательного порта";
}

EComPort::EComPort(ComError kind, int osError)
    : EComPort(kind, osError, std::string(ComErrorMessage(kind))) {}

EComPort::EComPort(ComError kind, int osError, const std::string& message)
    : std::runtime_error(message), kind_(kind), osError_(osError) {}

}  // namespace lirandol
