// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/args/RussianTexts.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

namespace lirandol::cli {

namespace {

// The width of UTF-8 text on a terminal: one column per character, not per byte.
std::size_t Columns(const std::string& text) {
    std::size_t columns = 0;
    for (const char c : text) {
        columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return columns;
}

class RussianFormatter : public CLI::Formatter {
  public:
    RussianFormatter() {
        label("Usage", "Использование");
        label("OPTIONS", "ПАРАМЕТРЫ");
        label("SUBCOMMAND", "КОМАНДА");
        label("SUBCOMMANDS", "КОМАНДЫ");
        label("Positionals", "Аргументы");
        label("REQUIRED", "ОБЯЗАТЕЛЬНО");
        label("Needs", "Требует");
        label("Excludes", "Нельзя вместе с");
        label("INT", "ЧИСЛО");
        label("UINT", "ЧИСЛО");
        label("TEXT", "ТЕКСТ");
    }

    // As the library lays an option out, with the description's column counted in characters,
    // so that it lines up after Cyrillic value names too.
    std::string make_option(const CLI::Option* option, bool positional) const override {
        const std::string name =
            "  " + make_option_name(option, positional) + make_option_opts(option);
        const std::string description = make_option_desc(option);
        std::string out = name;
        const std::size_t width = get_column_width();
        if (!description.empty()) {
            if (Columns(name) >= width) {
                out += "\n" + std::string(width, ' ');
            } else {
                out += std::string(width - Columns(name), ' ');
            }
            for (const char c : description) {
                out += c;
                if (c == '\n') {
                    out += std::string(width, ' ');
                }
            }
        }
        return out + "\n";
    }

    // A subcommand in the help of all commands (--help-all, from which the manual page is made):
    // its name on a heading line, its description, its options.
    std::string make_expanded(const CLI::App* sub) const override {
        std::string out =
            "\nКоманда " + sub->get_name() + ":\n  " + sub->get_description() + "\n\n";
        for (const CLI::Option* option : sub->get_options([sub](const CLI::Option* candidate) {
                 return candidate->nonpositional() && candidate != sub->get_help_ptr() &&
                        candidate != sub->get_help_all_ptr();
             })) {
            out += make_option(option, false);
        }
        return out;
    }
};

void Translate(CLI::App& app, const std::shared_ptr<RussianFormatter>& formatter) {
    app.formatter(formatter);
    for (CLI::Option* option : app.get_options([](CLI::Option*) { return true; })) {
        if (option->get_group() == "Options") {
            option->group("Параметры");
        }
    }
    for (CLI::App* subcommand : app.get_subcommands([](CLI::App*) { return true; })) {
        if (subcommand->get_group() == "Subcommands") {
            subcommand->group("Команды");
        }
        Translate(*subcommand, formatter);
    }
}

struct MessageForm {
    std::regex english;
    const char* russian;  // $1, $2... stand for what the English form matched
};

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

}  // namespace

std::string RussianParseMessage(const std::string& message) {
    for (const MessageForm& form : MessageForms()) {
        std::smatch match;
        if (std::regex_match(message, match, form.english)) {
            return match.format(form.russian);
        }
    }
    return "ошибка в командной строке: " + message;
}

std::string UsageErrorText(const std::string& problem, const std::string& subcommand) {
    const std::string command = subcommand.empty() ? "lirandol-cli" : "lirandol-cli " + subcommand;
    return "lirandol-cli: " + problem + "\nПодробнее: " + command + " --help\n";
}

void UseRussianTexts(CLI::App& app) {
    Translate(app, std::make_shared<RussianFormatter>());
    app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
        // The subcommand the mistake was made in, where the parser had reached one.
        const std::vector<CLI::App*> parsed = failed->get_subcommands();
        return UsageErrorText(RussianParseMessage(error.what()),
                              parsed.empty() ? std::string() : parsed.front()->get_name());
    });
}

}  // namespace lirandol::cli
