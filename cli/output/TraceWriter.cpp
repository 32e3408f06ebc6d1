// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/TraceWriter.h"

#include <cstdio>

namespace lirandol::cli {

// start_ is taken here, so every stamp counts the seconds from this writer's construction.
TraceWriter::TraceWriter(std::ostream& out) : out_(out), start_(std::chrono::steady_clock::now()) {}

namespace {

// "[   12.345] " and the mark of the line.
std::string Stamp(std::chrono::steady_clock::time_point start, const char* mark) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char stamp[32];
    // The %9.3f pads the seconds to nine characters with three decimals, so 12.3456 s with mark
    // ">" gives "[   12.346] >", and the columns line up until a run passes about 27 hours.
    std::snprintf(stamp, sizeof stamp, "[%9.3f] %s", seconds, mark);
    return stamp;
}

}  // namespace

void TraceWriter::Note(const std::string& text) {
    // The empty mark puts the text straight after "] ", and the flush sends each line out whole.
    out_ << Stamp(start_, "") << text << '\n' << std::flush;
}

void TraceWriter::Write(TraceDirection direction, std::span<const std::uint8_t> bytes) {
    out_ << Stamp(start_, direction == TraceDirection::Sent ? ">" : "<");
    for (std::uint8_t b : bytes) {
        char hex[4];
        // Each byte becomes a space and two upper-case hex digits, so 0x0A gives " 0A". The four
        // characters of hex hold these three and the terminating NUL.
        std::snprintf(hex, sizeof hex, " %02X", b);
        out_ << hex;
    }
    out_ << '\n' << std::flush;
}

void TraceWriter::Remark(const std::string& note) {
    out_ << Stamp(start_, "!") << ' ' << note << '\n' << std::flush;
}

void TraceWriter::Attach(TBComPort& port) {
    // Both handlers capture this, so the port calls back into this writer for as long as it keeps
    // them.
    port.OnTrace = [this](TraceDirection direction, std::span<const std::uint8_t> bytes) {
        Write(direction, bytes);
    };
    port.OnTraceNote = [this](const std::string& note) { Remark(note); };
}

}  // namespace lirandol::cli
