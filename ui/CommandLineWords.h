// SPDX-License-Identifier: GPL-3.0-or-later
// The words both programs use for a command line they cannot take: an unknown option or command
// is named as such, with the valid name nearest to it where one is close enough to be a typing
// slip ("неизвестный параметр --prot (может быть, --port?)").
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lirandol {

// Of `names`, the one `word` is most likely a slip for: one slip (a letter or dash missed, added
// or changed, two neighbours swapped), two in a name of more than four letters; or else the start
// of exactly one name ("--verb" for "--verbose"). Nothing when none is that close.
std::optional<std::string> NearestName(const std::string& word,
                                       const std::vector<std::string>& names);

// "неизвестный параметр --prot (может быть, --port?)"; `word` may carry its value
// ("--prot=ttyS0"), which is left out.
std::string UnknownOptionText(const std::string& word, const std::vector<std::string>& options);

// "неизвестная команда flash", with the nearest of `commands` as above.
std::string UnknownCommandText(const std::string& word, const std::vector<std::string>& commands);

// "--ports нельзя указывать вместе с --simulate"
std::string ExcludedTogetherText(const std::string& option, const std::string& other);

// What a program prints for a command line it cannot take: "PROGRAM: PROBLEM", then where to read
// more, the help of the command the mistake was made in where there is one ("Подробнее:
// lirandol-cli program --help").
std::string UsageErrorText(const std::string& program, const std::string& command,
                           const std::string& problem);

}  // namespace lirandol
