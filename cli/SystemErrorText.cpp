// SPDX-License-Identifier: GPL-3.0-or-later
#include <cerrno>
#include <string>
#include <system_error>

#include "cli/output/ErrorText.h"

#ifdef _WIN32
#include <windows.h>

#include "common/WideText.h"
#endif

namespace lirandol::cli {

#ifdef _WIN32

std::string SystemErrorText(int code) {
    // Language 0: the thread's, then the user's own language, as the rest of Windows speaks it.
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = length > 0 ? std::wstring(text, length) : std::wstring();
    ::LocalFree(text);
    // The system's texts end with a full stop and a line break; the brackets hold neither.
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.' ||
                             wide.back() == L' ')) {
        wide.pop_back();
    }
    return wide.empty() ? "код " + std::to_string(code) : WideToUtf8(wide);
}

std::string SystemErrorText(const std::error_code& code) {
    return code.category() == std::system_category() ? SystemErrorText(code.value())
                                                     : code.message();
}

#else

namespace {

// The reasons the tool meets with serial ports, the journal file and its threads, in the
// messages' own language; glibc's texts are English unless a Russian locale and its translations
// are installed, which a workshop computer seldom has.
const char* RussianReason(int code) {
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

std::string SystemErrorText(int code) {
    const char* russian = RussianReason(code);
    return russian != nullptr ? std::string(russian) : std::generic_category().message(code);
}

std::string SystemErrorText(const std::error_code& code) {
    const bool isErrno =
        code.category() == std::generic_category() || code.category() == std::system_category();
    return isErrno ? SystemErrorText(code.value()) : code.message();
}

#endif

}  // namespace lirandol::cli
