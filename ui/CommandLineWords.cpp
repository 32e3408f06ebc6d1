// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CommandLineWords.h"

#include <algorithm>
#include <limits>

namespace lirandol {

namespace {

// Edits (a letter missed, added or changed, two neighbours swapped) between `a` and `b`.
std::size_t SlipDistance(const std::string& a, const std::string& b) {
    // Fills a table where at(i, j) is the fewest edits turning the first i letters of `a` into the
    // first j of `b`; the first column and row count pure deletions and insertions, so an empty
    // side costs the other's length.
    const std::size_t rows = a.size() + 1;
    const std::size_t columns = b.size() + 1;
    std::vector<std::size_t> d(rows * columns);
    auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * columns + j]; };
    for (std::size_t i = 0; i < rows; ++i) {
        at(i, 0) = i;
    }
    for (std::size_t j = 0; j < columns; ++j) {
        at(0, j) = j;
    }
    for (std::size_t i = 1; i < rows; ++i) {
        for (std::size_t j = 1; j < columns; ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change});
            // A crossed pair of neighbours costs one edit from two rows and columns back, so
            // "--vreb" against "--verb" scores 1, not the 2 of two changed letters.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
            }
        }
    }
    return at(rows - 1, columns - 1);
}

// Strips only leading dashes; a word made only of dashes becomes empty.
std::string Bare(const std::string& name) {
    const std::size_t start = name.find_first_not_of('-');
    return start == std::string::npos ? std::string() : name.substr(start);
}

std::string WithSuggestion(std::string text, const std::optional<std::string>& nearest) {
    if (nearest) {
        text += " (может быть, " + *nearest + "?)";
    }
    return text;
}

}  // namespace

std::optional<std::string> NearestName(const std::string& word,
                                       const std::vector<std::string>& names) {
    const std::string bare = Bare(word);
    if (bare.size() < 2) {
        return std::nullopt;  // one letter is no evidence of which option was meant
    }
    std::optional<std::string> nearest;
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (const std::string& name : names) {
        const std::string candidate = Bare(name);
        if (candidate.size() < 2) {
            continue;  // "-x" for "-v" is no slip but another letter
        }
        // Lengths are judged on bare names, but the distance is taken between the words with their
        // dashes, so "--verbos" against "--verbose" scores 1, within the 2 allowed for longer
        // names.
        const std::size_t allowed = candidate.size() <= 4 ? 1 : 2;
        const std::size_t distance = SlipDistance(word, name);
        // The strict comparison keeps the earliest name in `names` when two are equally near.
        if (distance <= allowed && distance < best) {
            best = distance;
            nearest = name;
        }
    }
    if (nearest) {
        return nearest;
    }
    // Or the start of a single name: "--verb" for "--verbose".
    std::vector<std::string> starting;
    // A prefix counts only for at least three bare letters, and is compared with the dashes
    // included; two matching names give no suggestion at all.
    for (const std::string& name : names) {
        if (bare.size() >= 3 && name.size() > word.size() &&
            name.compare(0, word.size(), word) == 0) {
            starting.push_back(name);
        }
    }
    if (starting.size() == 1) {
        return starting.front();
    }
    return std::nullopt;
}

std::string UnknownOptionText(const std::string& word, const std::vector<std::string>& options) {
    // Anything from '=' on is dropped, so "--sped=3" is matched as "--sped".
    const std::string name = word.substr(0, word.find('='));
    return WithSuggestion("неизвестный параметр " + name, NearestName(name, options));
}

std::string UnknownCommandText(const std::string& word, const std::vector<std::string>& commands) {
    return WithSuggestion("неизвестная команда " + word, NearestName(word, commands));
}

std::string ExcludedTogetherText(const std::string& option, const std::string& other) {
    return option + " нельзя указывать вместе с " + other;
}

std::string UsageErrorText(const std::string& program, const std::string& command,
                           const std::string& problem) {
    // With a command the help hint names it too: program "p" and command "image" give "p image
    // --help".
    const std::string help = command.empty() ? program : program + " " + command;
    return program + ": " + problem + "\nПодробнее: " + help + " --help\n";
}

}  // namespace lirandol
