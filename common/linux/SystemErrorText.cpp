// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SystemErrorText.h"

#include <cerrno>

namespace lirandol {

namespace {

// The reasons the tool meets with serial ports, the journal file and its threads, in the
// messages' own language; glibc's texts are English unless a Russian locale and its translations
// are installed, which a workshop computer seldom has.
const char* RussianReason(int code) {
    // Only the codes listed here get a Russian text; any other gives nullptr, which tells
    // SystemErrorText to fall back to the library's own message.
    switch (code) {
        case ENOENT:
            return "Нет такого файла или каталога";
        case ENODEV:
            return "Нет такого устройства";
        case ENXIO:
            return "Нет такого устройства или адреса";
        case EACCES:
            return "Отказано в доступе";
        case EPERM:
            return "Операция не позволена";
        case EBUSY:
            return "Устройство или ресурс занято";
        case EIO:
            return "Ошибка ввода-вывода";
        case ENOSPC:
            return "На устройстве не осталось места";
        case EDQUOT:
            return "Превышена дисковая квота";
        case EFBIG:
            return "Файл слишком велик";
        case EROFS:
            return "Файловая система только для чтения";
        case EMFILE:
            return "Слишком много открытых файлов";
        case ENFILE:
            return "Слишком много открытых файлов в системе";
        case ENAMETOOLONG:
            return "Слишком длинное имя файла";
        // On Linux EWOULDBLOCK has the same value as EAGAIN, so a lock refused because it would
        // have to wait also reads this text; a separate case for it would not compile.
        case EAGAIN:
            return "Ресурс временно недоступен";
        case EINTR:
            return "Прерван системный вызов";
        case ETIMEDOUT:
            return "Время ожидания истекло";
        case EISDIR:
            return "Это каталог";
        case ENOTDIR:
            return "Это не каталог";
        case ELOOP:
            return "Слишком много уровней символьных ссылок";
        case EEXIST:
            return "Файл уже существует";
        case ENOTTY:
            return "Устройство не является терминалом";
        case EINVAL:
            return "Недопустимый аргумент";
        case ENOMEM:
            return "Недостаточно памяти";
        case EBADF:
            return "Неверный дескриптор файла";
        case EPROTO:
            return "Ошибка протокола";
        case EPIPE:
            return "Обрыв канала";
        default:
            return nullptr;
    }
}

}  // namespace

// For example ENOSPC gives "На устройстве не осталось места", while an unlisted code such as
// ECHILD gives generic_category's message, in whatever language the C library's locale gives.
std::string SystemErrorText(int code) {
    const char* russian = RussianReason(code);
    return russian != nullptr ? std::string(russian) : std::generic_category().message(code);
}

// On Linux codes of both the generic and the system category are errno values, so both go through
// the Russian table; any other category, such as an iostream error, keeps its own message.
std::string SystemErrorText(const std::error_code& code) {
    const bool isErrno =
        code.category() == std::generic_category() || code.category() == std::system_category();
    return isErrno ? SystemErrorText(code.value()) : code.message();
}

}  // namespace lirandol
