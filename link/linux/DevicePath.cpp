// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/linux/DevicePath.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace lirandol {

namespace {

constexpr std::string_view kDevPrefix = "/dev/";

// True when every "/"-separated segment is a plain file name: not empty, not "." or "..".
bool HasOnlyPlainSegments(std::string_view relative) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string_view segment = relative.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// Whether a character device may be a terminal, told without opening it. The kernel names each
// device's class in sysfs; pseudo-terminal slaves have no entry there and are told by their major
// numbers. Where sysfs cannot be asked, the open goes ahead and isatty decides.
bool MayBeTerminal(dev_t device) {
    if (IsPseudoTerminalSlave(device)) {
        return true;
    }
    const unsigned deviceMajor = major(device);
    if (::access("/sys/dev/char", F_OK) != 0) {
        return true;
    }
    const std::string entry = "/sys/dev/char/" + std::to_string(deviceMajor) + ":" +
                              std::to_string(minor(device)) + "/subsystem";
    char target[4096];
    const ssize_t length = ::readlink(entry.c_str(), target, sizeof target);
    return length > 0 &&
           std::string_view(target, static_cast<std::size_t>(length)).ends_with("/tty");
}

}  // namespace

std::optional<std::string> DevicePathForPort(std::string_view portName) {
    std::string_view relative = portName;
    if (relative.starts_with('/')) {
        if (!relative.starts_with(kDevPrefix)) {
            return std::nullopt;
        }
        relative.remove_prefix(kDevPrefix.size());
    }
    if (relative.empty() || relative.find('\0') != std::string_view::npos ||
        !HasOnlyPlainSegments(relative)) {
        return std::nullopt;
    }
    std::string path(kDevPrefix);
    path += relative;
    return path;
}

bool IsPseudoTerminalSlave(dev_t device) {
    constexpr unsigned kFirstPtySlaveMajor = 136;  // Unix98 pseudo-terminal slaves: 136 to 143
    constexpr unsigned kLastPtySlaveMajor = 143;
    return major(device) >= kFirstPtySlaveMajor && major(device) <= kLastPtySlaveMajor;
}

ComError OpenErrorKind(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV:
        case ENAMETOOLONG:  // no device has a name that long
            return ComError::NotFound;
        case EBUSY:
        case EWOULDBLOCK:
            return ComError::Busy;
        case EACCES:
        case EPERM:
            return ComError::PermissionDenied;
        default:
            return ComError::SetupComm;
    }
}

struct stat TerminalDeviceStatus(const std::string& devicePath) {
    struct stat status {};
    if (::stat(devicePath.c_str(), &status) != 0) {
        const int error = errno;
        throw EComPort(OpenErrorKind(error), error);
    }
    if (!S_ISCHR(status.st_mode) || !MayBeTerminal(status.st_rdev)) {
        throw EComPort(ComError::NotFound, ENOTTY);
    }
    return status;
}

std::optional<std::string> ResolveInsideDev(const std::string& devicePath,
                                            const std::filesystem::path& devDir) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(devicePath, error);
    if (error) {
        return devicePath;
    }
    const std::filesystem::path dev = std::filesystem::canonical(devDir, error);
    if (error) {
        return std::nullopt;
    }
    // Component by component, so that "/devices" is not taken for a file inside "/dev".
    auto inside = resolved.begin();
    for (auto part = dev.begin(); part != dev.end(); ++part, ++inside) {
        if (inside == resolved.end() || *inside != *part) {
            return std::nullopt;
        }
    }
    if (inside == resolved.end()) {
        return std::nullopt;  // /dev itself is no port
    }
    return resolved.string();
}

}  // namespace lirandol
