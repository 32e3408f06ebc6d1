// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLog.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>

namespace rigusb {

std::int64_t Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

EventLog::EventLog(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644)) {
    if (fd_ < 0) {
        throw std::runtime_error("cannot open " + path);
    }
}

EventLog::~EventLog() {
    ::close(fd_);
}

void EventLog::Write(std::int64_t at, const std::string& chip, const std::string& what) {
    // One write per line: the reader never sees half a line followed by another's.
    const std::string line = std::to_string(at) + " " + chip + " " + what + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd_, line.data(), line.size());
}

}  // namespace rigusb
