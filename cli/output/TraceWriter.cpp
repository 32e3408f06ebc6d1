// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/TraceWriter.h"

#include <cstdio>

namespace lirandol::cli {

TraceWriter::TraceWriter(std::ostream& out) : out_(out), start_(std::chrono::steady_clock::now()) {}

void TraceWriter::Write(TraceDirection direction, std::span<const std::uint8_t> bytes) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%9.3f] %s", seconds,
                  direction == TraceDirection::Sent ? ">" : "<");
    out_ << stamp;
    for (std::uint8_t b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        out_ << hex;
    }
    out_ << '\n' << std::flush;
}

void TraceWriter::Attach(TBComPort& port) {
    port.OnTrace = [this](TraceDirection direction, std::span<const std::uint8_t> bytes) {
        Write(direction, bytes);
    };
}

}  // namespace lirandol::cli
