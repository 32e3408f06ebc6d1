// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HelpLayout.h"

#include <algorithm>

namespace lirandol {

namespace {

// Columns before each term in a HelpList.
constexpr std::size_t kTermIndent = 2;
// Between the longest term and its description.
constexpr std::size_t kColumnGap = 3;

// Splits at single spaces only, skipping runs of them, so "a  b " gives "a" and "b"; tabs and
// newlines stay inside words.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t start = text.find_first_not_of(' ', position);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(text.find(' ', start), text.size());
        words.push_back(text.substr(start, end - start));
        position = end;
    }
    return words;
}

// The lines of `text` wrapped to `width` columns after `indent`, each without its indent.
std::vector<std::string> WrappedLines(std::string_view text, std::size_t width,
                                      std::size_t indent) {
    // Keeps the unsigned subtraction from wrapping round when the width is at or under the indent;
    // with one column, every word takes a line of its own.
    const std::size_t room = width > indent ? width - indent : 1;
    std::vector<std::string> lines;
    std::string line;
    std::size_t columns = 0;
    for (const std::string_view word : Words(text)) {
        const std::size_t wordColumns = TextColumns(word);
        // A word joins the line only if it fits after a separating space; the first word of a line
        // is always taken, which is how an overlong word gets a line to itself. For example, with
        // room 10 and "abc def" (7 columns), "ghij" needs 7+1+4 = 12, so a new line starts.
        if (!line.empty() && columns + 1 + wordColumns > room) {
            lines.push_back(std::move(line));
            line.clear();
            columns = 0;
        }
        if (!line.empty()) {
            line += ' ';
            ++columns;
        }
        line += word;
        columns += wordColumns;
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

std::size_t TextColumns(std::string_view text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "Прошить" is 14 bytes
    // but 7 columns; wide and combining characters also count as one column each.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string WrapText(std::string_view text, std::size_t width, std::size_t indent) {
    std::string out;
    for (const std::string& line : WrappedLines(text, width, indent)) {
        out += std::string(indent, ' ') + line + '\n';
    }
    return out;
}

std::string WrapCommand(std::string_view command, std::size_t width, std::size_t indent) {
    constexpr std::string_view kPrompt = "$ ";
    constexpr std::string_view kGoesOn = " \\";
    std::string out = std::string(indent, ' ') + std::string(kPrompt);
    std::size_t columns = indent + kPrompt.size();
    bool lineEmpty = true;
    for (const std::string_view word : Words(command)) {
        const std::size_t wordColumns = TextColumns(word);
        // The test keeps room for the " \" that would end the current line, so no broken line
        // passes the width with its backslash; the first word on a line is taken whatever its
        // length.
        if (!lineEmpty && columns + 1 + wordColumns + kGoesOn.size() > width) {
            // Continuation lines are indented by two prompt widths past `indent`, which puts them
            // two columns further in than the command's first word.
            out += std::string(kGoesOn) + '\n' + std::string(indent + 2 * kPrompt.size(), ' ');
            columns = indent + 2 * kPrompt.size();
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++columns;
        }
        out += word;
        columns += wordColumns;
        lineEmpty = false;
    }
    // The last line never gets a backslash.
    return out + '\n';
}

std::string HelpList(const std::vector<HelpEntry>& entries, std::size_t width) {
    std::size_t longest = 0;
    for (const HelpEntry& entry : entries) {
        longest = std::max(longest, TextColumns(entry.term));
    }
    // At most two fifths of the line, so that the descriptions keep most of it.
    const std::size_t column = std::min(kTermIndent + longest + kColumnGap, width * 2 / 5);
    std::string out;
    for (const HelpEntry& entry : entries) {
        std::string first = std::string(kTermIndent, ' ') + entry.term;
        const std::size_t termColumns = kTermIndent + TextColumns(entry.term);
        std::vector<std::string> lines = WrappedLines(entry.description, width, column);
        for (const std::string& note : entry.notes) {
            const std::vector<std::string> noteLines = WrappedLines(note, width, column);
            lines.insert(lines.end(), noteLines.begin(), noteLines.end());
        }
        // An entry with neither a description nor notes is its term alone.
        if (lines.empty()) {
            out += first + '\n';
            continue;
        }
        std::size_t next = 0;
        // The description starts on the term's line only if at least two spaces are left between
        // them; with column 32, a 31-column term sends it to the next line.
        if (termColumns + 2 <= column) {
            out += first + std::string(column - termColumns, ' ') + lines[0] + '\n';
            next = 1;
        } else {
            out += first + '\n';
        }
        for (; next < lines.size(); ++next) {
            out += std::string(column, ' ') + lines[next] + '\n';
        }
    }
    return out;
}

}  // namespace lirandol
