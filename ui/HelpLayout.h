// SPDX-License-Identifier: GPL-3.0-or-later
// How the programs lay out their help for a terminal: paragraphs wrapped at the spaces between
// words to the terminal's width, and lists of terms (options, commands, exit statuses) with their
// descriptions in a column beside them. lirandol-cli and the desktop program share it, so that
// both read alike, and so does the manual page that help2man makes of their help: a description
// goes on in the same column on the lines after its first, a note starts a line of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lirandol {

// The columns a UTF-8 text takes on a terminal: one per character.
std::size_t TextColumns(std::string_view text);

// `text` in lines of at most `width` columns, each starting with `indent` spaces (counted in the
// width), broken only at spaces; a word longer than a line stands whole on a line of its own.
// Every line ends with a newline; an empty text gives nothing.
std::string WrapText(std::string_view text, std::size_t width, std::size_t indent = 0);

// An example's command line after `indent` spaces and a prompt ("$ "), as the shell takes it: where
// it does not fit in `width` columns it goes on, after a backslash, on lines indented further.
std::string WrapCommand(std::string_view command, std::size_t width, std::size_t indent);

struct HelpEntry {
    std::string term;                // "-h, --help", "--port ИМЯ", "program", "128+n"
    std::string description;         // wrapped beside the term
    std::vector<std::string> notes;  // each starting a line of its own under the description
};

// The entries as a list `width` columns wide: each term two columns in, its description in a
// column of its own (under the term's line where the term reaches into that column), and its
// notes in the same column, each starting a line of its own.
std::string HelpList(const std::vector<HelpEntry>& entries, std::size_t width);

}  // namespace lirandol
