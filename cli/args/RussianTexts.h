// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line parser's own texts in Russian, like every other text of the tool: the help
// (cli/args/HelpFormatter.h) and the messages for a wrong command line.
#pragma once

#include <optional>
#include <string>

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace lirandol::cli {

// Gives `app` and all its subcommands, as built so far, the Russian help and the messages for a
// command line the parser refuses, and lets words the parser does not know through to
// UnknownWordProblem. Call it after the last option and subcommand is added.
void UseRussianTexts(CLI::App& app);

// One of the parser's messages in Russian ("--ports excludes --port" -> "--ports нельзя указывать
// вместе с --port"). A message of a form not known here is kept, after a Russian lead-in.
std::string RussianParseMessage(const std::string& message);

struct UsageProblem {
    std::string text;
    std::string command;  // the command whose help tells more; empty for the tool's own
};

// After a parse: the first word on the command line that is no option, command or value the tool
// knows, named for what it seems to be ("неизвестный параметр --prot (может быть, --port?)",
// "неизвестная команда flash", "лишний аргумент: x"). Nothing when every word was taken.
std::optional<UsageProblem> UnknownWordProblem(const CLI::App& app);

// What a usage error prints: the problem, then where to read more ("lirandol-cli program
// --help" when the mistake is in a subcommand's part).
std::string UsageErrorText(const std::string& problem, const std::string& subcommand = {});

// A check that the value is a whole number from `lowest` to `highest`, which says so in those
// numbers when it is not ("нужно целое число от 1 до 64, указано: 0").
CLI::Validator WholeNumberFrom(int lowest, int highest);

}  // namespace lirandol::cli
