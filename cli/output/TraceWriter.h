// SPDX-License-Identifier: GPL-3.0-or-later
// --trace: every byte sent and received, in hex, with the time since the start, on standard error;
// and the port backend's remarks on how it drives a device (a line marked "!").
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "link/TBComPort.h"

namespace lirandol::cli {

class TraceWriter {
  public:
    explicit TraceWriter(std::ostream& out);
    void Write(TraceDirection direction, std::span<const std::uint8_t> bytes);
    // A line of words among the bytes, with its time stamp: "[    6.702] ответил на …".
    void Note(const std::string& text);
    // A remark of the port's backend, on a line of its own marked "!".
    void Remark(const std::string& note);

    // Attaches the writer to a port object; the writer must outlive the attachment.
    void Attach(TBComPort& port);

  private:
    std::ostream& out_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace lirandol::cli
