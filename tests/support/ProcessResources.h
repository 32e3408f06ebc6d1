// SPDX-License-Identifier: GPL-3.0-or-later
// What this process holds right now, read from /proc/self (Linux): proof that an action leaves no
// descriptor, thread or memory behind.
#pragma once

#include <cstddef>
#include <string>

namespace lirandol::test {

struct ProcessResources {
    std::size_t descriptors = 0;  // entries of /proc/self/fd
    std::size_t threads = 0;      // entries of /proc/self/task
    std::size_t residentKiB = 0;  // VmRSS of /proc/self/status

    // Descriptors and threads; memory is compared on its own, with a margin.
    bool SameHoldings(const ProcessResources& other) const {
        return descriptors == other.descriptors && threads == other.threads;
    }
};

ProcessResources CurrentResources();

// How many of this process's descriptors are open on `path` (a device such as /dev/pts/3).
std::size_t DescriptorsOpenOn(const std::string& path);

std::string Describe(const ProcessResources& resources);

}  // namespace lirandol::test
