// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/JournalSpool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "cli/records/HostName.h"
#include "cli/records/Journal.h"
#include "cli/records/LocalTime.h"
#include "cli/records/LockedAppendFile.h"
#include "common/SystemErrorText.h"

namespace lirandol::cli {

namespace {

// How often the thread looks for the stick while records wait for it.
constexpr std::chrono::seconds kRetryPeriod(2);
// At most this much in one append (a few thousand records): a stick that was away long takes
// the spool in a few writes rather than one huge one.
constexpr std::size_t kMostPerAppend = 1 << 20;

[[noreturn]] void Fail(const std::string& path, const char* what, int error) {
    throw AppendFileError("Очередь журнала " + path + ": " + what + ": " + SystemErrorText(error));
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// The bytes of `fd` from `offset` to its end.
std::string ReadFrom(int fd, std::uint64_t offset) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
}

// One spooled record: "LENGTH\n" and the record's bytes.
std::string Framed(const std::string& row) {
    return std::to_string(row.size()) + '\n' + row;
}

// The record framed at `at` in `bytes` and the offset after it; none when the frame is cut off
// (a kill in the middle of its write) or is no frame.
std::optional<std::pair<std::string, std::uint64_t>> FrameAt(const std::string& bytes,
                                                             std::uint64_t offset) {
    if (offset >= bytes.size()) {
        return std::nullopt;
    }
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t newline = bytes.find('\n', at);
    // At most nine digits: a length that fits any size_t, far above any record's.
    if (newline == std::string::npos || newline == at || newline - at > 9) {
        return std::nullopt;
    }
    std::size_t length = 0;
    for (std::size_t i = at; i < newline; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') {
            return std::nullopt;
        }
        length = length * 10 + static_cast<std::size_t>(bytes[i] - '0');
    }
    if (bytes.size() - (newline + 1) < length) {
        return std::nullopt;
    }
    return std::make_pair(bytes.substr(newline + 1, length),
                          static_cast<std::uint64_t>(newline + 1 + length));
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

JournalSpool::JournalSpool(std::string journalPath, std::string folder)
    : journalPath_(std::move(journalPath)), folder_(std::move(folder)), host_(HostName()) {
    ::mkdir(folder_.c_str(), 0750);
    const std::string rowsPath = folder_ + "/rows";
    rows_ = ::open(rowsPath.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0640);
    if (rows_ < 0) {
        Fail(rowsPath, "не открывается", errno);
    }
    if (::flock(rows_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(rows_);
        if (error == EWOULDBLOCK) {
            throw AppendFileError("Очередь журнала " + rowsPath + ": занята другой станцией");
        }
        Fail(rowsPath, "не блокируется", error);
    }
    // A record cut off by a kill mid-write was never acknowledged: it goes, so that the next
    // records follow whole ones. A spool emptied by a kill before its state said so starts over.
    const std::string bytes = ReadFrom(rows_, 0);
    std::uint64_t end = 0;
    while (const auto frame = FrameAt(bytes, end)) {
        end = frame->second;
    }
    if (end < bytes.size() && ::ftruncate(rows_, static_cast<off_t>(end)) != 0) {
        const int error = errno;
        ::close(rows_);
        Fail(rowsPath, "не записывается", error);
    }
    State state = ReadState();
    if (state.delivered > end) {
        WriteState({});
    }
    deliverer_ = std::thread([this] { Run(); });
}

JournalSpool::~JournalSpool() {
    {
        std::lock_guard lock(wakeMutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    deliverer_.join();
    Deliver();
    ::close(rows_);
}

void JournalSpool::Record(const JournalEntry& entry) {
    AppendToSpool(JournalRecord(LocalTimeNow(), host_, entry));
    {
        std::lock_guard lock(wakeMutex_);
        recorded_ = true;
    }
    wake_.notify_one();
}

bool JournalSpool::RecordAtOnce(const JournalEntry& entry) noexcept {
    try {
        const std::unique_lock lock(rowsMutex_, std::try_to_lock);
        if (!lock.owns_lock()) {
            return false;
        }
        AppendToSpoolLocked(JournalRecord(LocalTimeNow(), host_, entry));
        return true;
    } catch (...) {
        return false;
    }
}

void JournalSpool::AppendToSpool(const std::string& row) {
    std::lock_guard lock(rowsMutex_);
    AppendToSpoolLocked(row);
}

void JournalSpool::AppendToSpoolLocked(const std::string& row) {
    struct stat status {};
    if (::fstat(rows_, &status) != 0) {
        Fail(folder_ + "/rows", "не читается", errno);
    }
    if (!WriteAll(rows_, Framed(row)) || ::fdatasync(rows_) != 0) {
        const int error = errno;
        if (::ftruncate(rows_, status.st_size) != 0) {
            // The cut-off frame is dropped at the next start all the same.
        }
        Fail(folder_ + "/rows", "не записывается", error);
    }
}

JournalSpool::State JournalSpool::ReadState() const {
    State state;
    if (FILE* file = std::fopen((folder_ + "/state").c_str(), "re")) {
        unsigned long long delivered = 0;
        long long size = -1;
        unsigned long long pendingEnd = 0;
        if (std::fscanf(file, "%llu %lld %llu", &delivered, &size, &pendingEnd) == 3) {
            state = {delivered, size, pendingEnd};
        }
        std::fclose(file);
    }
    return state;
}

// Written aside and renamed over the old state, so that a kill leaves one or the other whole.
void JournalSpool::WriteState(const State& state) const {
    const std::string path = folder_ + "/state";
    const std::string fresh = path + ".new";
    const int fd =
        ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0640);
    if (fd < 0) {
        Fail(fresh, "не открывается", errno);
    }
    const std::string text = std::to_string(state.delivered) + ' ' +
                             std::to_string(state.journalSize) + ' ' +
                             std::to_string(state.pendingEnd) + '\n';
    const bool written = WriteAll(fd, text) && ::fdatasync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(fresh.c_str(), path.c_str()) != 0) {
        Fail(path, "не записывается", written ? errno : error);
    }
    const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// The stick is there when its folder is a mount point: a folder on another device than the one
// above it. An empty mount point takes nothing, or the records would go to the board's own disk
// and be hidden under the stick when it comes back.
bool JournalSpool::JournalMounted() const {
    const std::string folder = FolderOf(journalPath_);
    struct stat mounted {};
    struct stat above {};
    return ::stat(folder.c_str(), &mounted) == 0 && S_ISDIR(mounted.st_mode) &&
           ::stat((folder + "/..").c_str(), &above) == 0 &&
           (mounted.st_dev != above.st_dev || mounted.st_ino == above.st_ino);
}

// The records of an append left unconfirmed that are in the journal past the size it had
// before: they were appended in one write, in order, so those found one after another from
// there are in, and the rest (from the first not found, a write cut off by a pulled stick) are
// not.
bool JournalSpool::SettlePending(State& state, const std::string& spooled) const {
    std::string journal;
    const int fd = ::open(journalPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        journal = ReadFrom(fd, static_cast<std::uint64_t>(state.journalSize));
        ::close(fd);
    } else if (errno != ENOENT) {
        return false;  // not known now whether they are in: asked again at the next try
    }
    std::size_t at = 0;
    while (state.delivered < state.pendingEnd) {
        const auto frame = FrameAt(spooled, state.delivered);
        const std::size_t found = frame ? journal.find(frame->first, at) : std::string::npos;
        if (found == std::string::npos) {
            break;
        }
        at = found + frame->first.size();
        state.delivered = frame->second;
    }
    state.journalSize = -1;
    state.pendingEnd = 0;
    WriteState(state);
    return true;
}

// Appends the records spooled from state.delivered on; false when the journal cannot take
// them now.
bool JournalSpool::DeliverFrom(State& state, const std::string& spooled) {
    if (state.journalSize >= 0 && !SettlePending(state, spooled)) {
        return false;
    }
    std::string rows;
    std::uint64_t end = state.delivered;
    while (rows.size() < kMostPerAppend) {
        const auto frame = FrameAt(spooled, end);
        if (!frame) {
            break;
        }
        rows += frame->first;
        end = frame->second;
    }
    if (rows.empty()) {
        return true;
    }
    LockedAppendFile journal(journalPath_);
    struct stat status {};
    if (!journal.StillAtPath() || ::stat(journalPath_.c_str(), &status) != 0) {
        return false;
    }
    state.journalSize = status.st_size;
    state.pendingEnd = end;
    WriteState(state);
    journal.Append(JournalHead(), rows);
    // Written to a file no longer there, or into the bare mount point of a stick pulled just
    // before the journal was opened: looked for again when the stick is back.
    if (!journal.StillAtPath() || !JournalMounted()) {
        return false;
    }
    state = {end, -1, 0};
    WriteState(state);
    return true;
}

bool JournalSpool::Deliver() {
    std::lock_guard deliverLock(deliverMutex_);
    try {
        State state = ReadState();
        std::string bytes;
        {
            std::lock_guard lock(rowsMutex_);
            bytes = ReadFrom(rows_, 0);
        }
        while (state.delivered < bytes.size()) {
            const std::uint64_t before = state.delivered;
            if (!JournalMounted() || !DeliverFrom(state, bytes) || state.delivered == before) {
                return false;
            }
        }
        // All in the journal: the spool starts over empty, unless a record came meanwhile.
        std::lock_guard lock(rowsMutex_);
        struct stat status {};
        if (state.delivered > 0 && ::fstat(rows_, &status) == 0 &&
            static_cast<std::uint64_t>(status.st_size) == state.delivered &&
            ::ftruncate(rows_, 0) == 0) {
            WriteState({});
        }
        return static_cast<std::uint64_t>(status.st_size) <= state.delivered;
    } catch (const AppendFileError&) {
        return false;  // the stick or the spool failed now: the records wait for the next try
    }
}

void JournalSpool::Run() {
    std::unique_lock lock(wakeMutex_);
    while (!stopping_) {
        recorded_ = false;
        lock.unlock();
        const bool empty = Deliver();
        lock.lock();
        if (stopping_ || recorded_) {
            continue;
        }
        if (empty) {
            wake_.wait(lock, [this] { return stopping_ || recorded_; });
        } else {
            wake_.wait_for(lock, kRetryPeriod, [this] { return stopping_ || recorded_; });
        }
    }
}

}  // namespace lirandol::cli
