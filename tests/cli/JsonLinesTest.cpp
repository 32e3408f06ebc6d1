// SPDX-License-Identifier: GPL-3.0-or-later
// --json lines: one whole object per line, the texts as they are, nothing that stops the output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/records/JsonLines.h"

namespace lirandol::cli {
namespace {

using nlohmann::json;

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

struct LineCase {
    json object;
    std::string line;
};

TEST(JsonLines, WritesEachObjectOnOneLineWithTheTextAsItIs) {
    const std::vector<LineCase> cases = {
        {{{"event", "programmed"}, {"port", "ttyUSB0"}, {"frames", 187}},
         R"({"event":"programmed","frames":187,"port":"ttyUSB0"})"},
        // Cyrillic stays UTF-8, not \u escapes: a person reading the pipe can read it.
        {{{"error", "Ошибка записи в порт"}}, R"({"error":"Ошибка записи в порт"})"},
        // A line break or a quote inside a message never breaks the line.
        {{{"error", "две\nстроки \"и кавычки\""}}, R"({"error":"две\nстроки \"и кавычки\""})"},
        // Bytes that are not UTF-8 (a name in another encoding) are replaced, not fatal.
        {{{"port", "tty\xff\xfe"}}, "{\"port\":\"tty\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
        {{{"seconds", 12.5}, {"ok", true}, {"none", nullptr}},
         R"({"none":null,"ok":true,"seconds":12.5})"},
    };
    for (const LineCase& c : cases) {
        std::ostringstream out;
        JsonLines lines(out);
        lines.Write(c.object);
        EXPECT_EQ(out.str(), c.line + "\n");
    }
}

TEST(JsonLines, ThreadsWritingAtOnceGiveWholeLines) {
    std::ostringstream out;
    JsonLines lines(out);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&lines, w] {
            for (int i = 0; i < 200; ++i) {
                lines.Write({{"writer", w},
                             {"i", i},
                             {"text", std::string(500, static_cast<char>('a' + w))}});
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    const std::vector<std::string> written = SplitLines(out.str());
    ASSERT_EQ(written.size(), 800U);
    std::vector<int> next(4, 0);
    for (const std::string& line : written) {
        const json object = json::parse(line);  // throws on a torn line
        const auto w = object.at("writer").get<std::size_t>();
        EXPECT_EQ(object.at("i").get<int>(), next[w]++);
    }
}

TEST(JsonEvent, NamesItsKindTimeAndPort) {
    const json event = JsonEvent("plugged", "ttyUSB0");
    EXPECT_EQ(event.at("event"), "plugged");
    EXPECT_EQ(event.at("port"), "ttyUSB0");
    EXPECT_EQ(event.at("time").get<std::string>().size(), 25U);
    EXPECT_FALSE(JsonEvent("summary").contains("port"));
}

}  // namespace
}  // namespace lirandol::cli
