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

}  // namespace

LockedAppendFile::LockedAppendFile(const std::string& path) : path_(path) {
    // Only a regular file keeps a journal. The name is looked at before anything is opened, since
    // opening a device may itself do something, and opening a FIFO waits for its reader; the open
    // never waits (a FIFO put in its place meanwhile fails at once) and its result is looked at
    // again, for whatever came in between.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        NotAFile(path_);
    }
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    fd_ = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
    created_ = fd_ >= 0;
    if (fd_ < 0 && errno == EEXIST) {
        fd_ = ::open(path.c_str(), flags);
    }
    if (fd_ < 0) {
        if (errno == ENXIO) {
            NotAFile(path_);  // a FIFO with no reader
        }
        Fail(path_, "не открывается", errno);
    }
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        NotAFile(path_);
    }
    // Appends to a regular file never wait; the flag is dropped all the same, for clarity.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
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
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            Fail(path_, "не блокируется", errno);
        }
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
}

}  // namespace lirandol::cli
