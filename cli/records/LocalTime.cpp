// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/LocalTime.h"

#include <cstdio>
#include <cstdlib>

namespace lirandol::cli {

namespace {

int MinuteOfDay(const std::tm& t) {
    return t.tm_hour * 60 + t.tm_min;
}

// Local time and UTC are less than a day apart, so their dates differ by at most one day; at the
// turn of a year the day of the year starts again, so the year tells the order there.
long OffsetMinutes(const std::tm& local, const std::tm& utc) {
    int days = local.tm_yday - utc.tm_yday;
    if (local.tm_year != utc.tm_year) {
        days = local.tm_year > utc.tm_year ? 1 : -1;
    }
    return days * 24L * 60 + MinuteOfDay(local) - MinuteOfDay(utc);
}

}  // namespace

std::string FormatLocalTime(const std::tm& local, const std::tm& utc) {
    const long offset = OffsetMinutes(local, utc);
    const long magnitude = std::labs(offset);
    char text[96];  // room for any int the fields could hold, as the compiler counts
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    return text;
}

}  // namespace lirandol::cli
