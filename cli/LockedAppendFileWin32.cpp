/*
 * Appends records to a shared log file on Windows and writes a header first when the file is
 * empty. The constructor opens or creates the file for writing while letting others read and write
 * it, and refuses anything that is not a disk file. Each Append takes an exclusive lock over the
 * whole file, writes at its current end and flushes. On failure it cuts the file back to its old
 * size, so no partial record stays. Failures are thrown as AppendFileError with the path and the
 * system's reason.
 */
#include <windows.h>

#include <string>

#include "cli/ErrorText.h"
#include "cli/LockedAppendFile.h"
#include "common/ScopeExit.h"
#include "common/WideText.h"

namespace lirandol::cli {

namespace {

[[noreturn]] void Fail(const std::string& path, const char* what, DWORD error) {
    throw AppendFileError("Журнал " + path + ": " + what + ": " +
                          SystemErrorText(static_cast<int>(error)));
}

}  // namespace

LockedAppendFile::LockedAppendFile(const std::string& path) : path_(path) {
    // Others may read and append at the same time; the lock orders the appends.
    HANDLE file =
        CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Fail(path_, "не открывается", GetLastError());
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        Fail(path_, "не открывается", ERROR_INVALID_PARAMETER);
    }
    handle_ = file;
}

LockedAppendFile::~LockedAppendFile() {
    if (handle_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle_));
    }
}

void LockedAppendFile::Append(std::string_view head, std::string_view record) {
    const HANDLE file = static_cast<HANDLE>(handle_);
    OVERLAPPED whole{};
    // The lock starts at offset 0 and spans the largest range the call can express, so it covers
    // the whole file however far it grows.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        Fail(path_, "не блокируется", GetLastError());
    }
    const ScopeExit unlock([&] {
        OVERLAPPED region{};
        UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &region);
    });
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        Fail(path_, "не читается", GetLastError());
    }
    std::string bytes;
    if (size.QuadPart == 0) {
        bytes = head;
    }
    bytes += record;
    DWORD written = 0;
    const bool ok =
        SetFilePointerEx(file, size, nullptr, FILE_BEGIN) &&
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(file);
    if (!ok) {
        const DWORD error = GetLastError();
        // Under the lock nobody else appended, so the old end is where this write began.
        SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
        Fail(path_, "не записывается", error);
    }
}

}  // namespace lirandol::cli
