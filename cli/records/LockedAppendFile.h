// SPDX-License-Identifier: GPL-3.0-or-later
// A file that whole records are appended to: each append takes an exclusive lock on the file,
// writes its record in one piece and flushes it to the disk before the lock is let go. Two
// programs appending to the same file at once therefore never interleave within a record, and a
// crash or a pulled plug afterwards never loses it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace lirandol::cli {

// The file could not be opened or written; what() says which file and why, in Russian.
class AppendFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class LockedAppendFile {
  public:
    // Opens `path` for appending, creating it when absent. Anything but a regular file (a FIFO,
    // a device, a directory, a socket) is refused, without waiting and without being opened for
    // writing. Raises AppendFileError.
    explicit LockedAppendFile(const std::string& path);
    ~LockedAppendFile();
    LockedAppendFile(const LockedAppendFile&) = delete;
    LockedAppendFile& operator=(const LockedAppendFile&) = delete;

    // Appends `record`, preceded by `head` when the file is still empty (so that only the first
    // of several writers puts the head in). A write that fails part-way is cut off again, so the
    // file never ends in half a record. The record goes to the file the path names now: one
    // renamed or deleted since it was opened is let go and the path opened again (created, with
    // the head, where nothing is there any more; on Windows an open file can be neither).
    // Raises AppendFileError.
    void Append(std::string_view head, std::string_view record);

    // The same without waiting for another writer's lock: false when the record would have had
    // to wait, or could not be written. For a process that ends at once.
    bool AppendAtOnce(std::string_view head, std::string_view record) noexcept;

    // Takes away the file this object created, while it is still empty: a journal that could
    // not take its first line leaves nothing behind. Nothing may be appended after it.
    void RemoveIfCreatedEmpty() noexcept;

    const std::string& Path() const { return path_; }

#ifndef _WIN32
    // Whether the path still names the file appended to: false once the file was moved, deleted
    // or its file system unmounted.
    bool StillAtPath() const noexcept;
#endif

  private:
    // Append's work; `wait`: for the lock, else false when another holds it.
    bool AppendLocked(std::string_view head, std::string_view record, bool wait);

    std::string path_;
    bool created_ = false;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace lirandol::cli
