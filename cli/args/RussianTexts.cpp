// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/args/RussianTexts.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <memory>
#include <regex>
#include <vector>

#include "cli/args/HelpFormatter.h"
#include "process/TerminalColumns.h"
#include "ui/CommandLineWords.h"

namespace lirandol::cli {

namespace {

// Gives every subcommand, depth first, the same shared formatter and the same permission to keep
// unknown words.
void Translate(CLI::App& app, const std::shared_ptr<HelpFormatter>& formatter) {
    app.formatter(formatter);
    // Unknown words are named by UnknownWordProblem once the parse is done: the parser itself
    // would lump them together, options and commands alike, as "arguments not expected".
    app.allow_extras();
    for (CLI::App* subcommand : app.get_subcommands([](CLI::App*) { return true; })) {
        Translate(*subcommand, formatter);
    }
}

struct MessageForm {
    std::regex english;
    const char* russian;  // $1, $2... stand for what the English form matched
};

// The regexes are compiled once, on the first call, by an immediately called lambda. The first
// form that matches wins, so "A subcommand is required" must stay ahead of the catch-all "(.+) is
// required", which comes last.
const std::vector<MessageForm>& MessageForms() {
    static const std::vector<MessageForm> forms = [] {
        const std::pair<const char*, const char*> table[] = {
            {R"(The following argument was not expected: (.*))", "лишний аргумент: $1"},
            {R"(The following arguments were not expected: (.*))", "лишние аргументы: $1"},
            {R"((\S+) excludes (.+))", "$1 нельзя указывать вместе с $2"},
            {R"((\S+) requires (.+))", "$1 требует $2"},
            {R"((\S+): \d+ required (.*) missing)", "$1: не указано значение $2"},
            {R"((\S+): At Most (\d+) required but received (\d+))",
             "$1: можно указать не больше $2 раз, указано $3"},
            {R"((\S+): At least (\d+) required but received (\d+))",
             "$1: нужно указать не меньше $2 раз, указано $3"},
            {R"(Expected exactly (\d+) arguments to (\S+), got (\d+))",
             "$2: нужно значений: $1, указано: $3"},
            {R"((\S+): Value (.*) not in range (\S+) to (\S+))",
             "$1: нужно число от $3 до $4, указано: $2"},
            // WholeNumberFrom's own words, after the option's name.
            {R"((\S+): (нужно целое число .*))", "$1: $2"},
            {R"(Could not convert: (\S+) = (.*))", "$1: недопустимое значение $2"},
            {R"(The value (.*) is not an allowed value for (\S+))", "$2: недопустимое значение $1"},
            {R"((\S+): too many inputs for a flag)", "$1: у этого флага не бывает значения"},
            {R"((\S+) was given a disallowed flag override)",
             "$1: у этого флага не бывает значения"},
            {R"((\S+): Should be true/false or a number)", "$1: нужно true, false или число"},
            {R"(A subcommand is required)", "укажите команду"},
            {R"((.+) is required)", "не указан обязательный параметр $1"},
        };
        std::vector<MessageForm> built;
        for (const auto& [english, russian] : table) {
            built.push_back({std::regex(english), russian});
        }
        return built;
    }();
    return forms;
}

// Every name an option of `app` answers to, the help's among them.
std::vector<std::string> OptionNamesOf(const CLI::App& app) {
    // Long names are listed before short ones, unlike the help's order. The list only serves as
    // the set of known names given to UnknownOptionText.
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options([](const CLI::Option*) { return true; })) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
        for (const std::string& name : option->get_snames()) {
            names.push_back("-" + name);
        }
    }
    return names;
}

std::vector<std::string> CommandNamesOf(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        names.push_back(command->get_name());
    }
    return names;
}

// A lone "-" does not count as an option, so it is reported as an extra argument or as an unknown
// command.
bool LooksLikeAnOption(const std::string& word) {
    return word.size() > 1 && word[0] == '-';
}

}  // namespace

// regex_match requires the whole message to fit a form, not just part of it. The first match's
// groups fill the $n places, e.g. "--count: Value 0 not in range 1 to 64" becomes "--count: нужно
// число от 1 до 64, указано: 0".
std::string RussianParseMessage(const std::string& message) {
    for (const MessageForm& form : MessageForms()) {
        std::smatch match;
        if (std::regex_match(message, match, form.english)) {
            return match.format(form.russian);
        }
    }
    return "ошибка в командной строке: " + message;
}

std::optional<UsageProblem> UnknownWordProblem(const CLI::App& app) {
    // A command's words first: the parser gives the tool only those before the command, and a
    // word there that is no option stands where a command would.
    for (const CLI::App* command : app.get_subcommands()) {
        // Only the first leftover word is reported. In a command's part, a word that does not
        // start with "-" is named as an extra argument, and the problem points at that command's
        // help.
        const std::vector<std::string> rest = command->remaining();
        if (!rest.empty()) {
            const std::string& word = rest.front();
            return UsageProblem{LooksLikeAnOption(word)
                                    ? UnknownOptionText(word, OptionNamesOf(*command))
                                    : "лишний аргумент: " + word,
                                command->get_name()};
        }
    }
    // No command had leftovers. At the tool's level, a non-option word is compared with the
    // command names, and the empty command field points at the tool's own help.
    const std::vector<std::string> rest = app.remaining();
    if (rest.empty()) {
        return std::nullopt;
    }
    const std::string& word = rest.front();
    return UsageProblem{LooksLikeAnOption(word) ? UnknownOptionText(word, OptionNamesOf(app))
                                                : UnknownCommandText(word, CommandNamesOf(app)),
                        {}};
}

// Fixes the tool name passed to the shared helper.
std::string UsageErrorText(const std::string& problem, const std::string& subcommand) {
    return lirandol::UsageErrorText("lirandol-cli", subcommand, problem);
}

// from_chars accepts only an optional minus and digits, and stop == end refuses any trailing text.
// For WholeNumberFrom(1, 64), "10x" stops at 'x' and is refused; "0" parses but is below 1. Digits
// too large for int give result_out_of_range and are refused as well. An empty string returned
// from the lambda means the value is accepted.
CLI::Validator WholeNumberFrom(int lowest, int highest) {
    return CLI::Validator(
        [lowest, highest](std::string& value) -> std::string {
            int number = 0;
            const char* end = value.data() + value.size();
            const auto [stop, error] = std::from_chars(value.data(), end, number);
            if (!value.empty() && error == std::errc() && stop == end && number >= lowest &&
                number <= highest) {
                return {};
            }
            return "нужно целое число от " + std::to_string(lowest) + " до " +
                   std::to_string(highest) + ", указано: " + value;
        },
        std::string());
}

// The help width is read from StandardOutputColumns each time help is made. Every parse error goes
// through RussianParseMessage, and the first parsed subcommand is named so that the advice points
// at its help.
void UseRussianTexts(CLI::App& app) {
    Translate(app, std::make_shared<HelpFormatter>(StandardOutputColumns));
    app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
        // The subcommand the mistake was made in, where the parser had reached one.
        const std::vector<CLI::App*> parsed = failed->get_subcommands();
        return UsageErrorText(RussianParseMessage(error.what()),
                              parsed.empty() ? std::string() : parsed.front()->get_name());
    });
}

}  // namespace lirandol::cli
