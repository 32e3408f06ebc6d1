// SPDX-License-Identifier: GPL-3.0-or-later
// The bench window's command line, as the desktop programs take it: --bench, with the main
// window's --ports and --simulate, and the station's --journal FILE and --count N.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/bench/BenchSession.h"

namespace lirandol {

struct ParsedBench {
    bool bench = false;  // --bench was given: the bench window opens instead of the main window
    BenchOptions options;
    std::string error;  // why the arguments were refused, in Russian; empty when they were not
};

// --count's value: a whole number from 1 up; none when it is not one.
std::optional<int> BenchCountOf(const std::string& text);

// The problem with --count's value, as both programs tell it.
std::string BadBenchCountText(const std::string& text);

// The arguments after the program's name, in UTF-8. Without --bench they are left to the main
// window; with it, every one must be a bench option ("--name value" or "--name=value").
ParsedBench ParseBenchArguments(const std::vector<std::string>& arguments);

}  // namespace lirandol
