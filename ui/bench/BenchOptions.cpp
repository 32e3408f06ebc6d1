// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bench/BenchOptions.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "cli/args/PortNames.h"
#include "ui/CommandLineWords.h"

namespace lirandol {

std::optional<int> BenchCountOf(const std::string& text) {
    int count = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, count);
    // Refused: an empty text, a leading space or '+', trailing characters ("12a" leaves stop short
    // of end), a number beyond int (result_out_of_range), and zero or a negative number such as
    // "-3".
    if (text.empty() || error != std::errc() || stop != end || count < 1) {
        return std::nullopt;
    }
    return count;
}

std::string BadBenchCountText(const std::string& text) {
    return "--count: нужно целое число от 1 до " + std::to_string(std::numeric_limits<int>::max()) +
           ", указано: " + text;
}

ParsedBench ParseBenchArguments(const std::vector<std::string>& arguments) {
    ParsedBench parsed;
    // Any argument equal to "--bench" turns bench mode on, even one taken below as another
    // option's value; "--bench=x" does not turn it on.
    parsed.bench = std::find(arguments.begin(), arguments.end(), "--bench") != arguments.end();
    if (!parsed.bench) {
        return parsed;
    }
    std::vector<std::string> portValues;
    // Parsing stops at the first error, so only one problem is reported.
    for (std::size_t i = 0; i < arguments.size() && parsed.error.empty(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        const std::size_t equals = name.find('=');
        // Only an argument starting with "--" is split, at its first '='; "-x=1" stays whole and
        // so is an unknown option. The value after '=' may be empty.
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
        }
        const bool takesValue = name == "--ports" || name == "--journal" || name == "--count";
        if (takesValue && !value) {
            // As the last argument, a value-taking option has nothing to take; otherwise the next
            // argument is its value whatever it looks like, so "--journal --simulate" names a
            // journal "--simulate".
            if (i + 1 == arguments.size()) {
                parsed.error = name + ": не указано значение";
                break;
            }
            value = arguments[++i];
        }
        // A bare --bench was already found above and needs nothing more.
        if (name == "--bench" && !value) {
        } else if (name == "--simulate" && !value) {
            parsed.options.simulate = true;
        } else if (name == "--ports") {
            // All --ports values are gathered and handed together to cli::SplitPortList after the
            // loop.
            portValues.push_back(*value);
        } else if (name == "--journal") {
            parsed.options.journal = *value;
            if (value->empty()) {
                parsed.error = "--journal: пустое имя журнала";
            }
        } else if (name == "--count") {
            parsed.options.count = BenchCountOf(*value);
            if (!parsed.options.count) {
                parsed.error = BadBenchCountText(*value);
            }
        } else if (value && (name == "--bench" || name == "--simulate")) {
            parsed.error = name + ": у этого флага не бывает значения";
        } else if (name.rfind("-", 0) == 0) {
            parsed.error = UnknownOptionText(
                name, {"--bench", "--simulate", "--ports", "--journal", "--count"});
        } else {
            parsed.error = "лишний аргумент: " + arguments[i];
        }
    }
    // Ports are checked only after every argument has been parsed, and --simulate with --ports is
    // refused only once the list passes its own check, whatever order they came in.
    if (parsed.error.empty() && !portValues.empty()) {
        parsed.options.ports = cli::SplitPortList(portValues);
        if (const auto problem = cli::CheckPortList(parsed.options.ports)) {
            parsed.error = *problem;
        } else if (parsed.options.simulate) {
            parsed.error = ExcludedTogetherText("--simulate", "--ports");
        }
    }
    return parsed;
}

}  // namespace lirandol
