// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/linux/DeviceDirectoryWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <set>
#include <string>
#include <system_error>

#include "link/EComPort.h"
#include "link/linux/DevicePath.h"
#include "link/linux/SysfsPortList.h"

namespace lirandol {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWatchFailed = "Не удалось следить за подключением портов";

// The watch of ports could not be set up: what failed, and for the limits of inotify, which of
// them (their errno alone reads as "too many open files" and "no space left on device").
[[noreturn]] void RaiseWatchFailed(int error, const char* limit = nullptr) {
    std::string message = kWatchFailed;
    if (limit != nullptr) {
        message += std::string(": ") + limit;
    }
    throw EComPort(ComError::Registry, error, message);
}

// Whether this process could still open a descriptor: inotify_init1's EMFILE is either the
// process's limit on descriptors or the user's on inotify instances.
bool DescriptorsLeft(int anyOpen) {
    const int copy = ::fcntl(anyOpen, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return false;
    }
    ::close(copy);
    return true;
}

class DirectoryChangeSignal final : public PortChangeSignal {
  public:
    explicit DirectoryChangeSignal(const std::vector<fs::path>& directories) {
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake_ < 0) {
            RaiseWatchFailed(errno);
        }
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ < 0) {
            const int error = errno;
            const bool instancesUsedUp = error == EMFILE && DescriptorsLeft(wake_);
            Close();
            RaiseWatchFailed(error, instancesUsedUp
                                        ? "у пользователя исчерпаны экземпляры "
                                          "inotify, предел fs.inotify.max_user_instances"
                                        : nullptr);
        }
        for (const fs::path& directory : directories) {
            // A folder that is not there now (/dev/pts/ on a system without it) is not watched;
            // a failure to watch one that is there is not ignored.
            if (inotify_add_watch(
                    inotify_, directory.c_str(),
                    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR) < 0 &&
                errno != ENOENT && errno != ENOTDIR) {
                const int error = errno;
                Close();
                RaiseWatchFailed(error, error == ENOSPC
                                            ? "у пользователя исчерпаны наблюдения "
                                              "inotify, предел fs.inotify.max_user_watches"
                                            : nullptr);
            }
        }
    }
    ~DirectoryChangeSignal() override { Close(); }

    Outcome Wait(std::chrono::milliseconds timeout) override {
        pollfd fds[] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(timeout.count()));
        if (ready <= 0) {
            return Outcome::TimedOut;  // an interrupted poll, too: the caller looks again
        }
        if ((fds[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
            return Outcome::Woken;
        }
        // Which names changed does not matter: the list is read again as a whole.
        alignas(inotify_event) char events[4096];
        while (::read(inotify_, events, sizeof events) > 0) {
        }
        return Outcome::Changed;
    }

    void Wake() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }

  private:
    void Close() {
        if (inotify_ >= 0) {
            ::close(inotify_);
        }
        if (wake_ >= 0) {
            ::close(wake_);
        }
        inotify_ = wake_ = -1;
    }

    int inotify_ = -1;
    int wake_ = -1;
};

constexpr std::string_view kDev = "/dev/";

// Where a port's device file is under `devDir`, or nothing for a name that leads outside /dev.
std::optional<fs::path> DeviceFileOf(const fs::path& devDir, const std::string& port) {
    const std::optional<std::string> path = DevicePathForPort(port);
    if (!path) {
        return std::nullopt;
    }
    return devDir / path->substr(kDev.size());
}

}  // namespace

std::unique_ptr<PortChangeSignal> WatchDirectories(const std::vector<fs::path>& directories) {
    return std::make_unique<DirectoryChangeSignal>(directories);
}

std::unique_ptr<PortWatcher> WatchDeviceDirectory(const fs::path& devDir,
                                                  PortWatcher::Lister candidates) {
    std::set<fs::path> directories{devDir};
    for (const std::string& port : candidates()) {
        if (const auto file = DeviceFileOf(devDir, port)) {
            directories.insert(file->parent_path());
        }
    }
    auto present = [devDir, candidates = std::move(candidates)] {
        std::vector<std::string> ports;
        for (std::string& port : candidates()) {
            const auto file = DeviceFileOf(devDir, port);
            std::error_code error;
            // Only the directory entry is looked at (a link is followed); the device is not opened.
            if (file && fs::exists(*file, error)) {
                ports.push_back(std::move(port));
            }
        }
        return ports;
    };
    // The inode of the device file (a link followed): the kernel makes a new node each time an
    // adapter comes back, where the name and the device numbers stay the same. Not its change
    // time, which udev moves a moment after the node is made, when it sets group and mode.
    auto identify = [devDir](const std::string& port) {
        const auto file = DeviceFileOf(devDir, port);
        struct stat status {};
        if (!file || ::stat(file->c_str(), &status) != 0) {
            return std::string();
        }
        return std::to_string(status.st_ino);
    };
    return std::make_unique<PortWatcher>(WatchDirectories({directories.begin(), directories.end()}),
                                         std::move(present), std::move(identify));
}

std::unique_ptr<PortWatcher> CreatePortWatcher(const std::vector<std::string>& onlyThese) {
    PortWatcher::Lister candidates;
    if (onlyThese.empty()) {
        candidates = [] { return ListSysfsSerialPorts("/sys/class/tty"); };
    } else {
        candidates = [onlyThese] { return onlyThese; };
    }
    return WatchDeviceDirectory("/dev", std::move(candidates));
}

}  // namespace lirandol
