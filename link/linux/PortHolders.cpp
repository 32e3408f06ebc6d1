// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/linux/PortHolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

#include "link/linux/DevicePath.h"
#include "link/linux/FileStart.h"

namespace lirandol {

namespace {

// A directory stream that closes itself.
class Directory {
  public:
    explicit Directory(int fd) : dir_(fd >= 0 ? ::fdopendir(fd) : nullptr) {
        if (fd >= 0 && dir_ == nullptr) {
            ::close(fd);
        }
    }
    ~Directory() {
        if (dir_ != nullptr) {
            ::closedir(dir_);
        }
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    explicit operator bool() const { return dir_ != nullptr; }
    int Fd() const { return ::dirfd(dir_); }
    // readdir is safe on a stream no other thread reads.
    const dirent* Next() { return ::readdir(dir_); }  // NOLINT(concurrency-mt-unsafe)

  private:
    DIR* dir_;
};

std::optional<pid_t> ParsePid(std::string_view text) {
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc{} || end != text.data() + text.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

// Calls `seen` with each character device process `pid` has a descriptor on (HeldDeviceOf),
// until it returns true; returns whether it did. One directory read per process and one statx
// per descriptor, nothing more: this runs for every process. AT_STATX_DONT_SYNC keeps a network
// file system behind someone's open file from making the look wait on its server; the device
// number of a character device is known locally in any case.
template <typename Seen>
bool AnyCharacterDevice(int procFd, const char* pid, Seen seen) {
    const std::string fdDir = std::string(pid) + "/fd";
    const int fds = ::openat(procFd, fdDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds < 0) {
        return false;  // another user's process, or one that has just ended
    }
    bool found = false;
    alignas(8) char entries[16384];
    for (;;) {
        const ssize_t got = ::getdents64(fds, entries, sizeof entries);
        if (got <= 0) {
            break;
        }
        for (ssize_t offset = 0; offset < got && !found;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
            offset += entry->d_reclen;
            if (entry->d_name[0] == '.') {
                continue;
            }
            struct statx status {};
            found = ::statx(fds, entry->d_name, AT_STATX_DONT_SYNC, STATX_TYPE | STATX_INO,
                            &status) == 0 &&
                    S_ISCHR(status.stx_mode) &&
                    seen(HeldDeviceOf(makedev(status.stx_rdev_major, status.stx_rdev_minor),
                                      makedev(status.stx_dev_major, status.stx_dev_minor),
                                      static_cast<ino_t>(status.stx_ino)));
        }
        // The kernel fills the buffer with as many descriptors as fit (each entry under 40
        // bytes): room left over means there are no more, and the call that would say so is
        // saved.
        if (found || static_cast<std::size_t>(got) + 512 < sizeof entries) {
            break;
        }
    }
    ::close(fds);
    return found;
}

// Calls `seen` for the character devices of every process but this one, until it returns true;
// returns whether it did. Without a /proc to look in it sees nothing: the open's own checks then
// decide alone.
template <typename Seen>
bool AnyCharacterDeviceOfOtherProcesses(const std::filesystem::path& procDir, Seen seen) {
    Directory proc(::open(procDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc) {
        return false;
    }
    const pid_t self = ::getpid();
    while (const dirent* entry = proc.Next()) {
        const std::optional<pid_t> pid = ParsePid(entry->d_name);
        if (!pid || *pid == self) {
            continue;
        }
        if (AnyCharacterDevice(proc.Fd(), entry->d_name, seen)) {
            return true;
        }
    }
    return false;
}

// The PID a lock file holds, in either of its two forms.
std::optional<pid_t> LockHolder(const std::filesystem::path& file) {
    const std::optional<std::string> content = ReadFileStart(file.c_str(), 64);
    if (!content) {
        return std::nullopt;
    }
    const std::string_view text(*content);
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    if (first != std::string_view::npos && last != std::string_view::npos && first <= last) {
        if (const std::optional<pid_t> pid = ParsePid(text.substr(first, last - first + 1))) {
            return pid;
        }
    }
    if (text.size() == sizeof(int)) {
        int binary = 0;
        std::memcpy(&binary, text.data(), sizeof binary);
        if (binary > 0) {
            return static_cast<pid_t>(binary);
        }
    }
    return std::nullopt;
}

bool IsRunning(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

BusyCheckRound::HeldDevice HeldDeviceOf(dev_t device, dev_t fileSystem, ino_t inode) {
    if (!IsPseudoTerminalSlave(device)) {
        return {device};
    }
    return {device, fileSystem, inode};
}

BusyCheckRound::HeldDevice HeldDeviceOf(const struct stat& status) {
    return HeldDeviceOf(status.st_rdev, status.st_dev, status.st_ino);
}

bool AnotherProcessHasOpen(const BusyCheckRound::HeldDevice& device,
                           const std::filesystem::path& procDir) {
    return AnyCharacterDeviceOfOtherProcesses(
        procDir, [&device](const BusyCheckRound::HeldDevice& seen) { return seen == device; });
}

BusyCheckRound::Devices DevicesOtherProcessesHold(const std::filesystem::path& procDir) {
    BusyCheckRound::Devices devices;
    AnyCharacterDeviceOfOtherProcesses(procDir, [&devices](const BusyCheckRound::HeldDevice& seen) {
        devices.push_back(seen);
        return false;
    });
    std::sort(devices.begin(), devices.end());
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    return devices;
}

std::vector<std::filesystem::path> UucpLockDirectories() {
    return {"/run/lock", "/var/lock"};
}

std::vector<std::string> UucpLockNames(const std::string& devicePath) {
    std::vector<std::string> names{"LCK.." + std::filesystem::path(devicePath).filename().string()};
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(devicePath, error);
    if (!error) {
        std::string other = "LCK.." + resolved.filename().string();
        if (other != names.front()) {
            names.push_back(std::move(other));
        }
    }
    return names;
}

bool LiveUucpLockExists(std::span<const std::filesystem::path> directories,
                        std::span<const std::string> lockNames) {
    const pid_t self = ::getpid();
    for (const std::filesystem::path& directory : directories) {
        for (const std::string& name : lockNames) {
            const std::optional<pid_t> holder = LockHolder(directory / name);
            // We never write lock files: one that names this process was left by an earlier one
            // that had the same number.
            if (holder && *holder != self && IsRunning(*holder)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace lirandol
