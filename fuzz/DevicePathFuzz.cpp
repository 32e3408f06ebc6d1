// SPDX-License-Identifier: GPL-3.0-or-later
// The port-name check that keeps every open inside /dev, over any name. An accepted name maps to
// "/dev/" followed by the name (or to the name itself when it is already a path under /dev), and
// that path is one that lexical normalisation leaves as it is: no ".", "..", empty segment or NUL
// that could lead elsewhere. A refused name makes the backend's open raise NotFound before it
// touches any file. Accepted names are never opened here: the check is on the string alone.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "link/EComPort.h"
#include "link/linux/DevicePath.h"
#include "link/linux/LinuxBackend.h"

namespace {

constexpr std::string_view kDev = "/dev/";

bool EverySegmentPlain(std::string_view relative) {
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        const std::string_view segment = relative.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

void CheckAccepted(std::string_view name, const std::string& path) {
    const std::string expected =
        name.starts_with(kDev) ? std::string(name) : std::string(kDev) + std::string(name);
    const std::string_view relative = std::string_view(path).substr(kDev.size());
    const std::filesystem::path asPath(path);
    if (!path.starts_with(kDev) || path != expected || relative.empty() ||
        relative.find('\0') != std::string_view::npos || !EverySegmentPlain(relative) ||
        asPath.lexically_normal() != asPath) {
        std::abort();
    }
}

void CheckRefused(std::string_view name) {
    static lirandol::LinuxBackend backend;
    try {
        backend.OpenDevice(name);
    } catch (const lirandol::EComPort& e) {
        if (e.FailedStep() != lirandol::ComError::NotFound || e.OsError() != 0) {
            std::abort();
        }
        return;
    }
    std::abort();  // a refused name was opened
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> path = lirandol::DevicePathForPort(name);
    if (path != lirandol::DevicePathForPort(name)) {
        std::abort();  // the answer depends on the name alone
    }
    if (path) {
        CheckAccepted(name, *path);
    } else {
        CheckRefused(name);
    }
    return 0;
}
