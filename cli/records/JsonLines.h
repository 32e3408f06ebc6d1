// SPDX-License-Identifier: GPL-3.0-or-later
// --json: one JSON object per line on standard output, each written whole and flushed as it
// happens, so that a program reading the pipe sees every event at once and never half a line.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace lirandol::cli {

class JsonLines {
  public:
    explicit JsonLines(std::ostream& out) : out_(out) {}

    // Writes `object` on one line. Safe to call from several threads. Text that is not valid
    // UTF-8 (a port name the system gave in another encoding) comes out with U+FFFD in its place
    // rather than ending the command.
    void Write(const nlohmann::json& object);

  private:
    std::mutex mutex_;
    std::ostream& out_;
};

// An event object: {"event": kind, "time": local time with its UTC offset}, and "port" when given.
nlohmann::json JsonEvent(const std::string& kind, const std::string& port = {});

// A duration in seconds to the millisecond: 6.702, not 6.702002238.
double JsonSeconds(double seconds);

}  // namespace lirandol::cli
