// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/LockedAppendFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/ScopeExit.h"
#include "common/SystemErrorText.h"

namespace lirandol::cli {

namespace {

[[noreturn]] void Fail(const std::string& path, const char* what, int error) {
    throw AppendFileError("Журнал " + path + ": " + what + ": " + SystemErrorText(error));
}

// Writes all of `bytes` at the end of the file; false (with errno set) when a write fails.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A FIFO, a device, a directory or a socket: refused without being opened for writing.
[[noreturn]] void NotAFile(const std::string& path) {
    throw AppendFileError("Журнал " + path + ": не открывается: это не обычный файл");
}

// Opens `path` for appending, creating it when absent (`created` tells). Only a regular file
// keeps a journal. The name is looked at before anything is opened, since opening a device may
// itself do something, and opening a FIFO waits for its reader; the open never waits (a FIFO put
// in its place meanwhile fails at once) and its result is looked at again, for whatever came in
// between.
int OpenJournal(const std::string& path, bool& created) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        NotAFile(path);
    }
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
        fd = ::open(path.c_str(), flags);
    }
    if (fd < 0) {
        if (errno == ENXIO) {
            NotAFile(path);  // a FIFO with no reader
        }
        Fail(path, "не открывается", errno);
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        NotAFile(path);
    }
    // Appends to a regular file never wait; the flag is dropped all the same, for clarity.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Whether `path` still names the file open as `fd`: a journal renamed or deleted while the tool
// runs is still written through the descriptor, and its records would go where nobody looks.
bool PathNamesOpenFile(const std::string& path, int fd) {
    struct stat named {};
    struct stat open {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

}  // namespace

LockedAppendFile::LockedAppendFile(const std::string& path) : path_(path) {
    fd_ = OpenJournal(path_, created_);
}

void LockedAppendFile::RemoveIfCreatedEmpty() noexcept {
    struct stat status {};
    if (created_ && ::fstat(fd_, &status) == 0 && status.st_size == 0) {
        ::unlink(path_.c_str());
    }
}

bool LockedAppendFile::StillAtPath() const noexcept {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd_, &opened) == 0 && ::stat(path_.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

LockedAppendFile::~LockedAppendFile() {
    if (fd_ >= 0) {
        ::close(fd_);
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

bool LockedAppendFile::AppendLocked(std::string_view head, std::string_view record, bool wait) {
    // Locked first, then the name looked at: a file put in the journal's place by another tool
    // between the look and the lock is looked at again under its own lock.
    for (;;) {
        if (::flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) {
                continue;
            }
            if (!wait && errno == EWOULDBLOCK) {
                return false;
            }
            Fail(path_, "не блокируется", errno);
        }
        if (PathNamesOpenFile(path_, fd_)) {
            break;
        }
        // Renamed or deleted meanwhile: the record goes to the file the name gives now, a new
        // one (with its head) where there is none.
        bool created = false;
        int reopened = -1;
        try {
            reopened = OpenJournal(path_, created);
        } catch (const AppendFileError&) {
            ::flock(fd_, LOCK_UN);
            throw;
        }
        ::close(fd_);  // also lets the old file's lock go
        fd_ = reopened;
    }
    const ScopeExit unlock([this] { ::flock(fd_, LOCK_UN); });
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        Fail(path_, "не читается", errno);
    }
    std::string bytes;
    if (status.st_size == 0) {
        bytes = head;
    }
    bytes += record;
    if (!WriteAll(fd_, bytes) || ::fdatasync(fd_) != 0) {
        const int error = errno;
        // Under the lock nobody else appended, so the file's old end is where this write began.
        if (::ftruncate(fd_, status.st_size) != 0) {
            // Nothing better to do: the error below is what the user must see.
        }
        Fail(path_, "не записывается", error);
    }
    return true;
}

}  // namespace lirandol::cli
