// SPDX-License-Identifier: GPL-3.0-or-later
// The time of a record: local time with its offset from UTC, as ISO 8601 writes it, so that a
// journal kept across a change to summer time, or read in another time zone, stays exact.
#pragma once

#include <ctime>
#include <string>

namespace lirandol::cli {

// "2026-12-16T18:25:03+03:00" from the same instant broken down as local time and as UTC; the
// offset is their difference (whole minutes: +05:30 and +05:45 exist).
std::string FormatLocalTime(const std::tm& local, const std::tm& utc);

// The current time, formatted as above.
std::string LocalTimeNow();

}  // namespace lirandol::cli
