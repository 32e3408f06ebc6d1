// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ProcessResources.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace lirandol::test {

namespace {

std::size_t EntriesOf(const char* directory) {
    std::size_t count = 0;
    std::error_code error;
    // Stops at the first error and keeps what it has counted; a missing directory gives 0.
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count;
}

std::size_t ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at 0 tests the prefix; substr(6) drops "VmRSS:", and >> skips the blanks and stops
        // before " kB".
        if (line.rfind("VmRSS:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            std::size_t kib = 0;
            fields >> kib;
            return kib;
        }
    }
    // 0 when no VmRSS line is found or the file cannot be read.
    return 0;
}

}  // namespace

ProcessResources CurrentResources() {
    ProcessResources resources;
    // The listing's own descriptor of /proc/self/fd is one of the entries it sees.
    const std::size_t listed = EntriesOf("/proc/self/fd");
    // Guarded so an empty listing gives 0 instead of wrapping around.
    resources.descriptors = listed > 0 ? listed - 1 : 0;
    // One entry per thread of this process.
    resources.threads = EntriesOf("/proc/self/task");
    resources.residentKiB = ResidentKiB();
    return resources;
}

std::size_t DescriptorsOpenOn(const std::string& path) {
    std::size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code linkError;
        // Compares the link target as text, so `path` must be in the exact form /proc reports;
        // entries whose link cannot be read are not counted.
        if (std::filesystem::read_symlink(it->path(), linkError) == path && !linkError) {
            ++count;
        }
    }
    return count;
}

std::string Describe(const ProcessResources& resources) {
    std::ostringstream text;
    text << resources.descriptors << " descriptors, " << resources.threads << " threads, "
         << resources.residentKiB << " KiB resident";
    return text.str();
}

}  // namespace lirandol::test
