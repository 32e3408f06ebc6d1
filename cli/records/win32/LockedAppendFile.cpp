// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/LockedAppendFile.h"

#include <windows.h>

#include <string>

#include "common/ScopeExit.h"
#include "common/SystemErrorText.h"
#include "common/win32/WideText.h"

namespace lirandol::cli {

namespace {

[[noreturn]] void Fail(const std::string& path, const char* what, DWORD error) {
    throw AppendFileError("Журнал " + path + ": " + what + ": " +
                          SystemErrorText(static_cast<int>(error)));
}

// A directory, a device or a pipe: refused as no place for a journal.
[[noreturn]] void NotAFile(const std::string& path) {
    throw AppendFileError("Журнал " + path + ": не открывается: это не обычный файл");
}

}  // namespace

LockedAppendFile::LockedAppendFile(const std::string& path) : path_(path) {
    const std::wstring name = Utf8ToWide(path);
    // Only a file on a disk keeps a journal: a directory or a device is refused before it is
    // opened, and whatever the open gives is looked at again.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        NotAFile(path_);
    }
    // Others may read and append at the same time; the lock orders the appends.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Fail(path_, "не открывается", GetLastError());
    }
    created_ = GetLastError() != ERROR_ALREADY_EXISTS;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        NotAFile(path_);
    }
    handle_ = file;
}

void LockedAppendFile::RemoveIfCreatedEmpty() noexcept {
    LARGE_INTEGER size{};
    if (created_ && GetFileSizeEx(static_cast<HANDLE>(handle_), &size) && size.QuadPart == 0) {
        // Our own handle does not share deleting: it goes first.
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
        DeleteFileW(Utf8ToWide(path_).c_str());
    }
}

LockedAppendFile::~LockedAppendFile() {
    if (handle_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle_));
    }
}

void LockedAppendFile::Append(std::string_view head, std::string_view record) {
    AppendLocked(head, record, true);
}

bool LockedAppendFile::AppendAtOnce(std::string_view head, std::string_view record) noexcept {
    try {
        return AppendLocked(head, record, false);
    } catch (...) {
        return false;  // unwritten, as a record that would have had to wait
    }
}

// The file is opened without FILE_SHARE_DELETE: nobody renames or deletes it while it is open, so
// the path names it for as long as it is.
bool LockedAppendFile::AppendLocked(std::string_view head, std::string_view record, bool wait) {
    const HANDLE file = static_cast<HANDLE>(handle_);
    OVERLAPPED whole{};
    const DWORD flags = wait ? DWORD{LOCKFILE_EXCLUSIVE_LOCK}
                             : DWORD{LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY};
    if (!LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &whole)) {
        const DWORD error = GetLastError();
        if (!wait && error == ERROR_LOCK_VIOLATION) {
            return false;
        }
        Fail(path_, "не блокируется", error);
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
    return true;
}

}  // namespace lirandol::cli
