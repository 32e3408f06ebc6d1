// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/linux/OwnTerminal.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "link/linux/FileStart.h"

namespace lirandol {

namespace {

constexpr unsigned kTtyMajor = 5;  // /dev/tty is 5:0

// The controlling terminal's device number, from field 7 (tty_nr) of /proc/self/stat; nullopt
// when the process has none or /proc cannot tell.
std::optional<dev_t> ControllingTerminal() {
    const std::optional<std::string> content = ReadFileStart("/proc/self/stat", 1024);
    if (!content) {
        return std::nullopt;
    }
    std::string_view text(*content);
    // The command name in parentheses may hold spaces and parentheses itself: count the fields
    // from the last ')'. After it come state, ppid, pgrp, session and tty_nr.
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(close + 1);
    for (int field = 0; field < 4; ++field) {
        const std::size_t next = text.find(' ', text.find_first_not_of(' '));
        if (next == std::string_view::npos) {
            return std::nullopt;
        }
        text.remove_prefix(next);
    }
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    unsigned long ttyNumber = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), ttyNumber).ec != std::errc{} ||
        ttyNumber == 0) {
        return std::nullopt;
    }
    // The kernel's encoding: minor bits 0-7 and 20-31, major bits 8-19.
    const auto ttyMajor = static_cast<unsigned>((ttyNumber >> 8) & 0xFFFU);
    const auto ttyMinor =
        static_cast<unsigned>((ttyNumber & 0xFFU) | ((ttyNumber >> 12) & 0xFFF00U));
    return makedev(ttyMajor, ttyMinor);
}

}  // namespace

bool IsOwnTerminal(dev_t device) {
    if (device == makedev(kTtyMajor, 0)) {
        return true;
    }
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && status.st_rdev == device) {
            return true;
        }
    }
    const std::optional<dev_t> controlling = ControllingTerminal();
    return controlling && *controlling == device;
}

}  // namespace lirandol
