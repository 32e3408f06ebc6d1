// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/args/StationSettings.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string_view>

namespace lirandol::cli {

namespace {

// The only keys a settings file may set; each one turns into the program option of the same name
// with "--" in front.
constexpr std::array<std::string_view, 5> kKeys = {"ports", "journal", "spool", "count", "lights"};

// Strips spaces, tabs and carriage returns from both ends, so files with CRLF line endings read
// the same.
std::string_view Trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Matches the option as its own word or in the "--opt=value" form. rfind(…, 0) == 0 is a prefix
// test, so "--portsX" does not count as "--ports".
bool Given(const std::vector<std::string>& given, const std::string& option) {
    return std::any_of(given.begin(), given.end(), [&](const std::string& argument) {
        return argument == option || argument.rfind(option + "=", 0) == 0;
    });
}

}  // namespace

// Line numbers count from 1 and include blank and # lines. The first bad line (missing '=',
// unknown key, or a repeated key) ends the parse with "name, строка N: …" and no arguments. A
// value left empty, or one whose option is already on the command line, is dropped, so "count = 5"
// together with "--count=3" adds nothing.
SettingsArguments StationSettingsArguments(const std::string& name, const std::string& text,
                                           const std::vector<std::string>& given) {
    SettingsArguments result;
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> seen;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string_view content = Trimmed(line);
        if (content.empty() || content.front() == '#') {
            continue;
        }
        const std::string where = name + ", строка " + std::to_string(number) + ": ";
        const std::size_t equals = content.find('=');
        // Without '=', substr(0, npos) takes the whole line as the key; that line is refused just
        // below.
        const std::string key(Trimmed(content.substr(0, equals)));
        if (equals == std::string_view::npos ||
            std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end()) {
            return {{},
                    where +
                        "ожидается «ключ = значение» с ключом ports, journal, spool, "
                        "count или lights"};
        }
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            return {{}, where + "ключ " + key + " уже задан выше"};
        }
        seen.push_back(key);
        const std::string value(Trimmed(content.substr(equals + 1)));
        if (!value.empty() && !Given(given, "--" + key)) {
            result.arguments.push_back("--" + key);
            result.arguments.push_back(value);
        }
    }
    return result;
}

// Scans from argument 1, past the program name, and a later --settings overrides an earlier one.
// The file is applied only when argument 1 is "program"; otherwise, or when no file is named, the
// arguments come back unchanged.
SettingsArguments WithStationSettings(const std::vector<std::string>& arguments) {
    std::string path;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--settings" && i + 1 < arguments.size()) {
            path = arguments[i + 1];
        } else if (arguments[i].rfind("--settings=", 0) == 0) {
            path = arguments[i].substr(11);
        }
    }
    if (path.empty() || arguments.size() < 2 || arguments[1] != "program") {
        return {arguments, std::nullopt};  // the parser tells of a --settings without a file
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // A file that cannot be opened is an error; a file that opens but is empty simply adds no
    // arguments.
    if (!file.is_open()) {
        return {{}, "файл настроек " + path + " не читается"};
    }
    SettingsArguments settings = StationSettingsArguments(path, text.str(), arguments);
    if (settings.problem) {
        return settings;
    }
    // After the subcommand (the first argument), so that they are its options.
    std::vector<std::string> result(arguments.begin(), arguments.begin() + 2);
    result.insert(result.end(), settings.arguments.begin(), settings.arguments.end());
    result.insert(result.end(), arguments.begin() + 2, arguments.end());
    return {result, std::nullopt};
}

}  // namespace lirandol::cli
