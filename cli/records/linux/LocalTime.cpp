// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/LocalTime.h"

#include <ctime>

namespace lirandol::cli {

std::string LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::tm utc{};
    // The C library's thread-safe forms: records are written from several threads.
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    return FormatLocalTime(local, utc);
}

}  // namespace lirandol::cli
