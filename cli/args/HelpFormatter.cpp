// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/args/HelpFormatter.h"

#include <set>
#include <utility>
#include <vector>

#include "cli/args/CommandHelp.h"
#include "ui/HelpLayout.h"

namespace lirandol::cli {

namespace {

// Puts the separator between parts and never before the first one, so an empty vector gives "" and
// a single part comes back unchanged.
std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string joined;
    for (const std::string& part : parts) {
        joined += (joined.empty() ? "" : separator) + part;
    }
    return joined;
}

// Recurses up through the parents so that the root's name comes first, e.g. "lirandol-cli program"
// for the program subcommand.
std::string CommandPath(const CLI::App& app) {
    return app.get_parent() == nullptr ? app.get_name()
                                       : CommandPath(*app.get_parent()) + " " + app.get_name();
}

// The options of `app` as listed: the help's own first, then the rest in the order they were
// added.
std::vector<const CLI::Option*> ListedOptions(const CLI::App& app, bool withHelp) {
    std::vector<const CLI::Option*> options;
    const CLI::Option* help = app.get_help_ptr();
    const CLI::Option* helpAll = app.get_help_all_ptr();
    // With withHelp, -h/--help and then --help-all lead the list when the app has them; a null
    // pointer means that option is absent and is skipped.
    if (withHelp) {
        for (const CLI::Option* own : {help, helpAll}) {
            if (own != nullptr) {
                options.push_back(own);
            }
        }
    }
    for (const CLI::Option* option : app.get_options([](const CLI::Option*) { return true; })) {
        // Positionals are left out, and the two help options are skipped here so that they never
        // appear twice.
        if (option->nonpositional() && option != help && option != helpAll) {
            options.push_back(option);
        }
    }
    return options;
}

// Other options named in a note, in the order the help lists them.
std::string OptionNames(const CLI::App& app, const std::set<CLI::Option*>& named) {
    std::vector<std::string> names;
    for (const CLI::Option* option : ListedOptions(app, true)) {
        // The set holds non-const pointers, so the listed option's pointer is cast to match for
        // the lookup; nothing is changed through it.
        if (named.count(const_cast<CLI::Option*>(option)) > 0) {
            names.push_back(option->get_name());
        }
    }
    return Joined(names, ", ");
}

// The term lists short names, then long names, e.g. "-p, --port", followed by the type name when
// the option takes a value (nonzero type size and a non-empty name). Excludes and needs each
// become a note that names the other options in help order.
HelpEntry OptionEntry(const CLI::App& app, const CLI::Option& option) {
    std::vector<std::string> names;
    for (const std::string& name : option.get_snames()) {
        names.push_back("-" + name);
    }
    for (const std::string& name : option.get_lnames()) {
        names.push_back("--" + name);
    }
    HelpEntry entry{Joined(names, ", "), option.get_description(), {}};
    if (option.get_type_size() != 0 && !option.get_type_name().empty()) {
        entry.term += " " + option.get_type_name();
    }
    if (!option.get_excludes().empty()) {
        entry.notes.push_back("Нельзя вместе с: " + OptionNames(app, option.get_excludes()) + ".");
    }
    if (!option.get_needs().empty()) {
        entry.notes.push_back("Требует: " + OptionNames(app, option.get_needs()) + ".");
    }
    return entry;
}

// withHelp is false for the per-command sections of --help-all, so that the help options are not
// repeated under every command.
std::string OptionList(const CLI::App& app, bool withHelp, std::size_t width) {
    std::vector<HelpEntry> entries;
    for (const CLI::Option* option : ListedOptions(app, withHelp)) {
        entries.push_back(OptionEntry(app, *option));
    }
    return HelpList(entries, width);
}

// Every subcommand, as const pointers, in the order the parser returns them.
std::vector<const CLI::App*> Commands(const CLI::App& app) {
    std::vector<const CLI::App*> commands;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        commands.push_back(command);
    }
    return commands;
}

std::string CommandList(const CLI::App& app, std::size_t width) {
    std::vector<HelpEntry> entries;
    for (const CLI::App* command : Commands(app)) {
        entries.push_back({command->get_name(), command->get_description(), {}});
    }
    return HelpList(entries, width);
}

// Each example is its purpose with a colon, wrapped at indent 2, then the command at indent 4. A
// command without examples yields "", so no "Примеры" heading is printed for it.
std::string Examples(const std::string& command, std::size_t width) {
    std::string out;
    for (const Example& example : CommandExamples(command)) {
        out += WrapText(example.purpose + ":", width, 2) + WrapCommand(example.command, width, 4);
    }
    return out.empty() ? out : "\nПримеры:\n" + out;
}

}  // namespace

HelpFormatter::HelpFormatter(std::function<std::size_t()> width) : width_(std::move(width)) {}

std::string UsageLine(const CLI::App& app) {
    const bool tool = app.get_parent() == nullptr;
    return "Использование: " + CommandPath(app) + (tool ? " КОМАНДА" : "") + " [ПАРАМЕТРЫ]";
}

// Assembles the help in a fixed order: description, usage line, command list (tool only), options,
// each command's section in All mode, examples, exit statuses, and, for the tool's short help
// only, a hint about per-command help and --help-all. The width is asked for once per call, so a
// resized terminal takes effect on the next help.
std::string HelpFormatter::make_help(const CLI::App* app, std::string,
                                     CLI::AppFormatMode mode) const {
    const std::size_t width = width_();
    const bool tool = app->get_parent() == nullptr;
    // For the tool's own help the key "", which yields the tool-wide examples and every exit
    // status.
    const std::string command = tool ? std::string() : app->get_name();
    std::string out = WrapText(app->get_description(), width);
    out += "\n" + WrapText(UsageLine(*app), width);
    if (tool) {
        out += "\nКоманды:\n" + CommandList(*app, width);
    }
    out += "\nПараметры:\n" + OptionList(*app, true, width);
    // Only the tool's help in All mode lists each command's description and options.
    if (tool && mode == CLI::AppFormatMode::All) {
        for (const CLI::App* sub : Commands(*app)) {
            // The options apart from the description, which would otherwise run on into them.
            const std::string options = OptionList(*sub, false, width);
            out += "\nКоманда " + sub->get_name() + ":\n" +
                   WrapText(sub->get_description(), width, 2) +
                   (options.empty() ? "" : "\n" + options);
        }
    }
    out += Examples(command, width);
    out += "\nКоды завершения:\n" + HelpList(ExitStatusEntries(command), width);
    if (tool && mode != CLI::AppFormatMode::All) {
        out += "\n" + WrapText(
                          "Справка по команде: lirandol-cli КОМАНДА --help; по всем "
                          "командам сразу: lirandol-cli --help-all.",
                          width);
    }
    return out;
}

}  // namespace lirandol::cli
