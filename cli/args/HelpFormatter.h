// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol-cli's help, in Russian and laid out for the terminal it is shown on (ui/HelpLayout.h):
// what the command does, its usage line, its commands and options ("-h, --help"; the options an
// option may not be given with on a line of their own), examples and exit statuses. --help-all
// gives the help of every command at once, which help2man makes the manual page of.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <functional>
#include <string>

namespace lirandol::cli {

class HelpFormatter final : public CLI::FormatterBase {
  public:
    // `width` answers how many columns the help may take when it is made.
    explicit HelpFormatter(std::function<std::size_t()> width);

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;

  private:
    std::function<std::size_t()> width_;
};

// The usage line of `app`, the tool's ("lirandol-cli КОМАНДА [ПАРАМЕТРЫ]") or a command's
// ("lirandol-cli program [ПАРАМЕТРЫ]"), with its label; the manual page's synopsis is made of it.
std::string UsageLine(const CLI::App& app);

}  // namespace lirandol::cli
