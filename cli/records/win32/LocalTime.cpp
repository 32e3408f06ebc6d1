// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/LocalTime.h"

#include <ctime>

namespace lirandol::cli {

std::string LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::tm utc{};
    // The C runtime's thread-safe forms: records are written from several threads.
    localtime_s(&local, &now);
    gmtime_s(&utc, &now);
    return FormatLocalTime(local, utc);
}

}  // namespace lirandol::cli
