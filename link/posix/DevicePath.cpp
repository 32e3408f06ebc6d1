/*
 * Turns a port name into a path under /dev. A leading "/dev/" is stripped from absolute names, and
 * any other absolute path is refused. The rest is then checked segment by segment, so the result
 * can only name a file under /dev.
 */
#include "link/posix/DevicePath.h"

namespace lirandol {

namespace {

constexpr std::string_view kDevPrefix = "/dev/";

// True when every "/"-separated segment is a plain file name: not empty, not "." or "..".
bool HasOnlyPlainSegments(std::string_view relative) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        // For "pts/3" the first pass takes "pts" (start 0, slash 3), and the second takes "3" up
        // to npos, which ends the loop.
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

}  // namespace lirandol
