// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/JsonLines.h"

#include <cmath>

#include "cli/records/LocalTime.h"

namespace lirandol::cli {

void JsonLines::Write(const nlohmann::json& object) {
    // The line is built before the lock is taken, so only the stream write and flush are
    // serialised, which keeps each line whole.
    const std::string line = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::lock_guard lock(mutex_);
    out_ << line << '\n' << std::flush;
}

double JsonSeconds(double seconds) {
    // Rounds to the nearest thousandth: 6.702002238 × 1000 = 6702.002238, rounded to 6702, then
    // divided back to 6.702.
    return std::round(seconds * 1000) / 1000;
}

nlohmann::json JsonEvent(const std::string& kind, const std::string& port) {
    nlohmann::json event = {{"event", kind}, {"time", LocalTimeNow()}};
    if (!port.empty()) {
        event["port"] = port;
    }
    return event;
}

}  // namespace lirandol::cli
