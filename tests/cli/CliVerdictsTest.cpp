// SPDX-License-Identifier: GPL-3.0-or-later
// What lirandol-cli says of a port against plain pseudo-terminals the test drives, each as an
// outside device would be: nothing attached, an acceptor that answers, one that is pulled out
// during its probe or in the middle of its run. Each verdict must be true to what the line did:
// a named port is written only once an acceptor answered on it, a port that went is told as gone,
// an error says how far the run got and what to do next, and every port probed has its row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CrlfLines.h"
#include "tests/cli/PtyPeer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TestFolder.h"

namespace lirandol::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using Strings = std::vector<std::string>;

constexpr std::size_t kFrameSize = 5;

std::vector<json> OfKind(const std::string& out, const std::string& kind) {
    std::vector<json> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const json object = json::parse(line);
        if (object.at("event") == kind) {
            found.push_back(object);
        }
    }
    return found;
}

ChildEnding RunTool(const Strings& arguments) {
    ChildProcess tool(LIRANDOL_CLI_PATH, arguments);
    return tool.Finish();
}

class CliVerdicts : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = MakeTestFolder("lirandol-cli-verdicts"); }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Journal() const { return (dir_ / "journal.csv").string(); }
    // The fields of the journal's only record.
    Strings JournalRecord() const {
        std::ifstream in(Journal(), std::ios::binary);
        const std::vector<std::string> lines =
            cli::CrlfLines({std::istreambuf_iterator<char>(in), {}});
        EXPECT_EQ(lines.size(), 2U);
        Strings fields;
        std::istringstream record(lines.empty() ? std::string() : lines.back());
        for (std::string field; std::getline(record, field, ',');) {
            fields.push_back(field);
        }
        return fields;
    }

    fs::path dir_;
};

TEST_F(CliVerdicts, ANamedPortWithNothingAttachedIsNotWrittenUnlessTheUserSaysSo) {
    {
        PtyPeer nothing;
        const ChildEnding ending = RunTool({"program", "--port", nothing.PortName()});
        EXPECT_EQ(ending.status, 1) << ending.out << ending.err;
        EXPECT_EQ(ending.out, nothing.PortName() + "\nНе найден\n");
        EXPECT_TRUE(nothing.EverOpened());
        EXPECT_TRUE(nothing.Received().empty());
    }
    {
        PtyPeer nothing;
        const ChildEnding ending =
            RunTool({"program", "--port", nothing.PortName(), "--json", "--journal", Journal()});
        EXPECT_EQ(ending.status, 1) << ending.out << ending.err;
        const std::vector<json> summary = OfKind(ending.out, "summary");
        ASSERT_EQ(summary.size(), 1U) << ending.out;
        EXPECT_EQ(summary[0].at("exit"), 1);
        EXPECT_EQ(summary[0].at("found"), json::array());
        EXPECT_TRUE(OfKind(ending.out, "programmed").empty()) << ending.out;
        EXPECT_TRUE(nothing.Received().empty());
    }
    {
        // A line the user knows: written at once, and the silence told as a count.
        PtyPeer nothing;
        const ChildEnding ending = RunTool({"program", "--port", nothing.PortName(), "--no-probe"});
        EXPECT_EQ(ending.status, 0) << ending.out << ending.err;
        EXPECT_EQ(ending.out,
                  "Прошивка завершена: " + nothing.PortName() + ", ответил на 0 из 187 кадров\n");
        ASSERT_TRUE(nothing.WaitUntilClosed(2s));
        EXPECT_EQ(nothing.Received(), ImageBytes());
    }
}

// The acceptor answers its probe after 50 ms and then the first ten frames: the run starts as soon
// as the reply is recognised, and the answers are counted everywhere the run is told.
TEST_F(CliVerdicts, ANamedPortIsWrittenOnceItsAcceptorAnswersAndTheAnswersAreCounted) {
    PtyPeer acceptor;
    acceptor.AnswerEachOpen(kReply, test::kAnswerDelay);
    acceptor.AnswerFrames(10);
    ChildProcess tool(LIRANDOL_CLI_PATH, {"program", "--port", acceptor.PortName(), "--json",
                                          "--trace", "--journal", Journal()});
    ASSERT_TRUE(acceptor.WaitUntilOpen(10s));
    // The search's probe would keep the port a whole second before the first frame.
    EXPECT_TRUE(acceptor.WaitForBytes(kFrameSize, 800ms));
    const ChildEnding ending = tool.Finish();
    EXPECT_EQ(ending.status, 0) << ending.out << ending.err;
    ASSERT_TRUE(acceptor.WaitUntilClosed(2s));
    EXPECT_EQ(acceptor.Received(), ImageBytes());
    EXPECT_THAT(ending.err, HasSubstr("Прошивка завершена: " + acceptor.PortName() +
                                      ", ответил на 10 из 187 кадров\n"));
    EXPECT_THAT(ending.err, HasSubstr("] ответил на 10 из 187 кадров\n"));  // --trace
    const std::vector<json> programmed = OfKind(ending.out, "programmed");
    ASSERT_EQ(programmed.size(), 1U) << ending.out;
    EXPECT_EQ(programmed[0].at("replies"), 10);
    EXPECT_EQ(programmed[0].at("frames_written"), 187);
    const Strings record = JournalRecord();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back(), "10");
}

// The acceptor answers and is pulled out 300 ms into its probe: gone, in every mode, never silent.
TEST_F(CliVerdicts, APortThatGoesDuringItsProbeIsToldAsGone) {
    struct Case {
        Strings arguments;
        int status;
        std::string said;     // on standard error or output
        bool answers = true;  // the acceptor answers before it goes
    };
    const std::vector<Case> cases = {
        {{"find", "--ports"}, 3, ": отключён (Ошибка чтения из порта. (Ошибка ввода-вывода))\n"},
        {{"find", "--all", "--ports"}, 3, ": отключён (Ошибка чтения из порта."},
        // Its probe ends at the reply: pulled out while it waits for one.
        {{"program", "--port"},
         3,
         ": Ошибка чтения из порта (Ошибка ввода-вывода): записано 0 из 187 кадров. Проверьте "
         "кабель и прошейте снова.\n",
         false},
        {{"program", "--all", "--ports"}, 3, ": отключён (Ошибка чтения из порта."},
    };
    for (const Case& c : cases) {
        PtyPeer acceptor;
        if (c.answers) {
            acceptor.AnswerEachOpen(kReply, test::kAnswerDelay);
        }
        acceptor.HangUpAfterOpen(300ms);
        Strings arguments = c.arguments;
        arguments.push_back(acceptor.PortName());
        const ChildEnding ending = RunTool(arguments);
        EXPECT_EQ(ending.status, c.status) << arguments[1] << "\n" << ending.out << ending.err;
        EXPECT_THAT(ending.out + ending.err, HasSubstr(c.said)) << arguments[1];
        EXPECT_THAT(ending.out + ending.err, Not(HasSubstr("не ответил"))) << arguments[1];
        EXPECT_TRUE(acceptor.Received().empty()) << arguments[1];
    }
    {
        PtyPeer acceptor;
        acceptor.AnswerEachOpen(kReply, test::kAnswerDelay);
        acceptor.HangUpAfterOpen(300ms);
        const ChildEnding ending =
            RunTool({"find", "--all", "--json", "--ports", acceptor.PortName()});
        const std::vector<json> probes = OfKind(ending.out, "probe");
        ASSERT_EQ(probes.size(), 1U) << ending.out;
        EXPECT_EQ(probes[0].at("found"), false);
        EXPECT_EQ(probes[0].at("kind"), "device_gone");
    }
    {
        // The station: told as unplugged, no failure, no journal record.
        PtyPeer acceptor;
        acceptor.AnswerEachOpen(kReply, test::kAnswerDelay);
        acceptor.HangUpAfterOpen(300ms);
        ChildProcess tool(LIRANDOL_CLI_PATH, {"program", "--watch", "--ports", acceptor.PortName(),
                                              "--journal", Journal()});
        EXPECT_TRUE(tool.WaitForText(acceptor.PortName() + ": отключён", 1, 10s));
        tool.Signal(SIGINT);
        const ChildEnding ending = tool.Finish();
        EXPECT_EQ(ending.status, 130) << ending.out << ending.err;
        EXPECT_THAT(ending.out, Not(HasSubstr("ошибка"))) << ending.out;
        EXPECT_THAT(ending.out, Not(HasSubstr("не отвечает"))) << ending.out;
        std::ifstream journal(Journal(), std::ios::binary);
        EXPECT_EQ(cli::CrlfLines({std::istreambuf_iterator<char>(journal), {}}).size(), 1U);
    }
}

// Pulled out once 30 frames have reached it: the line names the port, the frames written and the
// next step; every run object says how far it got.
TEST_F(CliVerdicts, AnErrorThatEndsARunSaysHowFarItGotAndWhatToDoNext) {
    for (const Strings& mode : {Strings{"program", "--port"}, Strings{"program", "--ports"}}) {
        PtyPeer acceptor;
        acceptor.AnswerEachOpen(kReply, test::kAnswerDelay);
        acceptor.HangUpAfter(30 * kFrameSize);
        Strings arguments = mode;
        arguments.insert(arguments.end(), {acceptor.PortName(), "--json"});
        const ChildEnding ending = RunTool(arguments);
        EXPECT_EQ(ending.status, 3) << ending.out << ending.err;
        EXPECT_THAT(ending.err,
                    ::testing::EndsWith(acceptor.PortName() +
                                        ": Ошибка чтения из порта (Ошибка ввода-вывода): записано "
                                        "30 из 187 кадров. Проверьте кабель и прошейте снова.\n"))
            << mode[1];
        const std::vector<json> errors = OfKind(ending.out, "error");
        ASSERT_EQ(errors.size(), 1U) << ending.out;
        EXPECT_EQ(errors[0].at("frames_written"), 30);
        EXPECT_EQ(errors[0].at("kind"), "device_gone");
    }
}

// Four ports, one of them with nothing attached: four rows, in the list's order.
TEST_F(CliVerdicts, EveryPortProbedHasItsRowSilentOnesIncluded) {
    std::vector<std::unique_ptr<PtyPeer>> peers;
    std::string ports;
    for (int i = 0; i < 4; ++i) {
        peers.push_back(std::make_unique<PtyPeer>());
        if (i != 2) {
            peers.back()->AnswerEachOpen(kReply, test::kAnswerDelay);
        }
        ports += (i == 0 ? "" : ",") + peers.back()->PortName();
    }
    const std::string silent = peers[2]->PortName();
    const ChildEnding found = RunTool({"find", "--all", "--ports", ports});
    EXPECT_EQ(found.status, 0) << found.out << found.err;
    EXPECT_EQ(found.out, peers[0]->PortName() + "\n" + peers[1]->PortName() + "\n" + silent +
                             ": не ответил\n" + peers[3]->PortName() + "\n");

    const ChildEnding programmed = RunTool({"program", "--all", "--ports", ports});
    EXPECT_EQ(programmed.status, 0) << programmed.out << programmed.err;
    const std::size_t table = programmed.out.find("Порт ");
    ASSERT_NE(table, std::string::npos) << programmed.out;
    std::istringstream rows(programmed.out.substr(table));
    std::vector<std::string> lines;
    for (std::string line; std::getline(rows, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 5U) << programmed.out;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(lines[i + 1].starts_with(peers[i]->PortName() + " ")) << lines[i + 1];
        // The acceptors answer each open, the run's too: bytes back after its first frame.
        EXPECT_THAT(lines[i + 1], ::testing::EndsWith(
                                      i == 2 ? "не ответил" : "прошит, ответил на 1 из 187 кадров"))
            << lines[i + 1];
    }
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(peers[i]->WaitUntilClosed(2s));
        if (i != 2) {
            EXPECT_EQ(peers[i]->Received(), ImageBytes());
        }
    }
}

}  // namespace
}  // namespace lirandol::test
