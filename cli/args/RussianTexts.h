// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line parser's own texts in Russian, like every other text of the tool: the help's
// headings and the messages for a wrong command line.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace lirandol::cli {

// Puts `app` and all its subcommands, as built so far, into Russian: the help's headings and
// value names, and the message for a command line the parser refuses. Call it after the last
// option and subcommand is added.
void UseRussianTexts(CLI::App& app);

// One of the parser's messages in Russian ("--ports excludes --port" -> "--ports нельзя указывать
// вместе с --port"). A message of a form not known here is kept, after a Russian lead-in.
std::string RussianParseMessage(const std::string& message);

// What a usage error prints: the problem, then where to read more ("lirandol-cli program
// --help" when the mistake is in a subcommand's part).
std::string UsageErrorText(const std::string& problem, const std::string& subcommand = {});

}  // namespace lirandol::cli
