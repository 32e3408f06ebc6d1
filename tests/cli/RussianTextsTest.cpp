// SPDX-License-Identifier: GPL-3.0-or-later
// The parser's messages in Russian, for each form the parser writes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "cli/args/RussianTexts.h"
#include "common/SystemErrorText.h"

namespace lirandol::cli {
namespace {

// The value in a message is copied as it is, even when it is not a number ("many"). A message with
// no matching form keeps its English text after a general Russian prefix, as the last case shows.
TEST(RussianParseMessage, TranslatesEachFormTheParserWrites) {
    const std::pair<std::string, std::string> cases[] = {
        {"The following argument was not expected: frobnicate", "лишний аргумент: frobnicate"},
        {"The following arguments were not expected: b a", "лишние аргументы: b a"},
        {"--ports excludes --port", "--ports нельзя указывать вместе с --port"},
        {"--trace excludes --all", "--trace нельзя указывать вместе с --all"},
        {"--all requires --ports", "--all требует --ports"},
        {"--ports: 1 required ИМЯ,ИМЯ,... missing", "--ports: не указано значение ИМЯ,ИМЯ,..."},
        {"--port: At Most 1 required but received 2",
         "--port: можно указать не больше 1 раз, указано 2"},
        {"--count: Value 0 not in range 1 to 64", "--count: нужно число от 1 до 64, указано: 0"},
        {"--count: Value many not in range 1 to 64",
         "--count: нужно число от 1 до 64, указано: many"},
        {"Could not convert: --count = x", "--count: недопустимое значение x"},
        {"--verbose: too many inputs for a flag", "--verbose: у этого флага не бывает значения"},
        {"A subcommand is required", "укажите команду"},
        {"--port is required", "не указан обязательный параметр --port"},
        {"Something new the parser says",
         "ошибка в командной строке: Something new the parser says"},
    };
    // Each English form the parser produces must map to exactly this Russian text.
    for (const auto& [english, russian] : cases) {
        EXPECT_EQ(RussianParseMessage(english), russian);
    }
}

// With no command named, the hint points at the top-level --help. With a command named ("find"),
// the command goes between the program name and --help.
TEST(UsageErrorText, PointsAtTheHelpOfTheCommandTheMistakeIsIn) {
    EXPECT_EQ(UsageErrorText("укажите команду"),
              "lirandol-cli: укажите команду\nПодробнее: lirandol-cli --help\n");
    EXPECT_EQ(UsageErrorText("лишний аргумент: x", "find"),
              "lirandol-cli: лишний аргумент: x\nПодробнее: lirandol-cli find --help\n");
}

#ifndef _WIN32
// The reason after a message is Russian for what the system really answers, whatever language
// the C library speaks; an error the tool does not expect keeps the system's own text.
TEST(SystemErrorText, GivesTheSystemsAnswersInRussian) {
    // Each open is made to fail with a different system error: a missing path gives ENOENT,
    // opening a directory for writing gives EISDIR, and a path through /dev/null gives ENOTDIR.
    const std::pair<const char*, int> opens[] = {
        {"/lirandol-missing/port", O_RDONLY},
        {"/", O_WRONLY},
        {"/dev/null/port", O_RDONLY},
    };
    // These are in the same order as opens, so expected[i] is the Russian text for the failure of
    // opens[i].
    const char* expected[] = {
        "Нет такого файла или каталога",
        "Это каталог",
        "Это не каталог",
    };
    for (std::size_t i = 0; i < std::size(opens); ++i) {
        const int fd = ::open(opens[i].first, opens[i].second);
        // errno is saved right after open, because the assertion code that follows could change
        // it.
        const int error = errno;
        ASSERT_LT(fd, 0) << opens[i].first;
        EXPECT_EQ(SystemErrorText(error), expected[i]) << opens[i].first;
    }
    // The std::error_code overload is checked too, with a generic-category code for EAGAIN.
    EXPECT_EQ(SystemErrorText(std::make_error_code(std::errc::resource_unavailable_try_again)),
              "Ресурс временно недоступен");
    // EHOSTUNREACH has no Russian text of its own, so the result must equal what strerror gives in
    // the C library's current language.
    EXPECT_EQ(SystemErrorText(EHOSTUNREACH), std::strerror(EHOSTUNREACH));
    // An error code from the future category is not a system error number, so its own message() is
    // kept.
    const std::error_code notErrno = std::make_error_code(std::future_errc::broken_promise);
    EXPECT_EQ(SystemErrorText(notErrno), notErrno.message());
}
#endif

}  // namespace
}  // namespace lirandol::cli
