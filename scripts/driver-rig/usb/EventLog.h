// SPDX-License-Identifier: GPL-3.0-or-later
// The emulator's event log: one line per thing the rig follows, "NANOSECONDS CHIP WHAT ...", with
// the time on the machine's monotonic clock (the one Python's time.monotonic reads).
#pragma once

#include <cstdint>
#include <string>

namespace rigusb {

std::int64_t Now();

class EventLog {
  public:
    explicit EventLog(const std::string& path);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Writes one line, stamped with `at`.
    void Write(std::int64_t at, const std::string& chip, const std::string& what);

  private:
    int fd_ = -1;
};

}  // namespace rigusb
