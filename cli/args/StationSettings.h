// SPDX-License-Identifier: GPL-3.0-or-later
// program --watch --settings FILE: the station's settings from one file (the service reads
// /etc/lirandol/station.conf). Each line "key = value" stands for the option --key value of the
// command line, which it does not override; a value left empty, blank lines and lines beginning
// with "#" say nothing. The keys: ports, journal, spool, count, lights.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lirandol::cli {

struct SettingsArguments {
    std::vector<std::string> arguments;  // "--journal", "/media/lirandol/journal.csv", ...
    std::optional<std::string> problem;  // in Russian, naming the line; arguments empty then
};

// The options `text` (the file `name`'s) stands for, leaving out those in `given` (such as
// "--journal").
SettingsArguments StationSettingsArguments(const std::string& name, const std::string& text,
                                           const std::vector<std::string>& given);

// The command line with the options of the --settings file (if any) put in after the
// subcommand, as the parser reads them; a problem when the file cannot be read or is wrong.
SettingsArguments WithStationSettings(const std::vector<std::string>& arguments);

}  // namespace lirandol::cli
