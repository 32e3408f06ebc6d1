// SPDX-License-Identifier: GPL-3.0-or-later
// The words for a command line a program cannot take: what was meant is named where the word is a
// slip for one name, and no guess is made where it is not.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/CommandLineWords.h"

namespace lirandol {
namespace {

const std::vector<std::string> kOptions = {"-h",      "--help",  "--help-all", "--ports",
                                           "--port",  "--all",   "--journal",  "--json",
                                           "--watch", "--count", "-v",         "--verbose"};

TEST(NearestName, NamesTheOptionAWordIsASlipForAndNoneForAnOtherWord) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"--prot", "--port"},         // two letters swapped
        {"--jornal", "--journal"},    // one missed
        {"--jouurnal", "--journal"},  // one added
        {"--wathc", "--watch"},       // swapped at the end
        {"-watch", "--watch"},        // a dash missed
        {"--portz", "--ports"},       // changed: the nearer of --port and --ports
        {"--verb", "--verbose"},      // the start of one name only
        {"--al", "--all"},           {"--frobnicate", std::nullopt},
        {"--p", std::nullopt},   // one letter says nothing
        {"-x", std::nullopt},    // nor does another short option
        {"--js", std::nullopt},  // two letters: too few to tell a slip
    };
    for (const auto& [word, nearest] : cases) {
        EXPECT_EQ(NearestName(word, kOptions), nearest) << word;
    }
}

TEST(UnknownWords, AreNamedAsOptionsOrCommandsWithTheirValueLeftOut) {
    EXPECT_EQ(UnknownOptionText("--prot=ttyS0", kOptions),
              "неизвестный параметр --prot (может быть, --port?)");
    EXPECT_EQ(UnknownOptionText("--bogus", kOptions), "неизвестный параметр --bogus");
    const std::vector<std::string> commands = {"ports", "find", "program", "image", "simulate"};
    EXPECT_EQ(UnknownCommandText("flash", commands), "неизвестная команда flash");
    EXPECT_EQ(UnknownCommandText("progam", commands),
              "неизвестная команда progam (может быть, program?)");
    EXPECT_EQ(UsageErrorText("lirandol-cli", "program", "неизвестный параметр --bogus"),
              "lirandol-cli: неизвестный параметр --bogus\n"
              "Подробнее: lirandol-cli program --help\n");
    EXPECT_EQ(UsageErrorText("lirandol", "", "лишний аргумент: x"),
              "lirandol: лишний аргумент: x\nПодробнее: lirandol --help\n");
}

}  // namespace
}  // namespace lirandol
