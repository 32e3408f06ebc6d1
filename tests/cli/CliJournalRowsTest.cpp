// SPDX-License-Identifier: GPL-3.0-or-later
// What lirandol-cli tells of one port, the same in every mode (one port named, a search over a
// list, every port at once, station mode), against plain pseudo-terminals the test drives: the
// journal's row and the --json objects of a busy port, of an adapter pulled out mid-run, of a
// station run ended by a signal, of signals that come together, and of a second signal that ends
// the tool at once.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/DeviceFrame.h"
#include "tests/cli/CrlfLines.h"
#include "tests/cli/JsonObjects.h"
#include "tests/cli/PtyPeer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Emulator.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TestFolder.h"

namespace lirandol::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

constexpr std::size_t kFrameSize = 5;

// The objects of standard output whose event is one of `kinds`.
std::vector<json> OfKind(const std::string& out, const Strings& kinds) {
    std::vector<json> found;
    for (const json& object : JsonObjects(out)) {
        for (const std::string& kind : kinds) {
            if (object.at("event") == kind) {
                found.push_back(object);
            }
        }
    }
    return found;
}

void AnswerAsAnAcceptor(PtyPeer& peer) {
    peer.AnswerEachOpen(Bytes(kReplyFrame.bytes.begin(), kReplyFrame.bytes.end()),
                        test::kAnswerDelay);
}

class CliJournalRows : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = MakeTestFolder("lirandol-cli-rows"); }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Journal(const std::string& name) const { return (dir_ / name).string(); }
    // The journal's records, after its head line.
    std::vector<std::string> Rows(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> lines = cli::CrlfLines({std::istreambuf_iterator<char>(in), {}});
        EXPECT_FALSE(lines.empty()) << path;
        if (!lines.empty()) {
            lines.erase(lines.begin());
        }
        return lines;
    }

    fs::path dir_;
};

// Everything after the time and the computer: port, adapter, result, frames (the duration and
// the frames answered left out).
std::string RowWithoutTimes(const std::string& row) {
    const std::size_t port = row.find(',', row.find(',') + 1) + 1;
    return row.substr(port, row.rfind(',', row.rfind(',') - 1) - port);
}

TEST_F(CliJournalRows, ABusyPortIsTheSameRowInEveryMode) {
    PtyPeer busy;
    // Another program holds the port: this test, with a descriptor of its own.
    const int holder = ::open(busy.DevicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    const std::string port = busy.PortName();
    const std::vector<Strings> commands = {
        {"program", "--port", port},
        {"program", "--ports", port},
        {"program", "--all", "--ports", port},
        {"program", "--watch", "--ports", port},
    };
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        Strings arguments = commands[i];
        const std::string journal = Journal("busy-" + std::to_string(i) + ".csv");
        arguments.insert(arguments.end(), {"--journal", journal});
        ChildProcess tool(LIRANDOL_CLI_PATH, arguments);
        if (arguments[1] == "--watch") {
            // A port there at the start that is busy is a failure at once; the station goes on.
            ASSERT_TRUE(tool.WaitForText(": ошибка: ", 1, 10s));
            tool.Signal(SIGINT);
        }
        const ChildEnding ending = tool.Finish();
        EXPECT_NE(ending.status, 0) << arguments[1];
        const std::vector<std::string> journalRows = Rows(journal);
        ASSERT_EQ(journalRows.size(), 1U) << arguments[1] << "\n" << ending.out << ending.err;
        rows.push_back(RowWithoutTimes(journalRows[0]));
    }
    ::close(holder);
    EXPECT_TRUE(rows[0].starts_with(port + ",,Порт занят другой программой.")) << rows[0];
    EXPECT_TRUE(rows[0].ends_with(",0")) << rows[0];
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i], rows[0]) << commands[i][1];
    }
}

// The adapter pulled out once 20 frames have reached it: each mode counts those 20, the frame
// whose answer the run was waiting for among them, in --json and in the journal alike.
TEST_F(CliJournalRows, FramesTheLineTookCountWhenTheAdapterIsPulledOut) {
    if (!test::Emulator().empty()) {
        GTEST_SKIP() << "the adapter must be pulled out while a given frame waits for its answer, "
                        "a real-time moment that under "
                     << test::Emulator() << " (every thread emulated) is missed";
    }
    constexpr std::size_t kFrames = 20;
    const std::vector<Strings> commands = {
        {"program", "--json", "--port"},
        {"program", "--json", "--all", "--ports"},
        {"program", "--json", "--watch", "--count", "1", "--ports"},
    };
    for (std::size_t i = 0; i < commands.size(); ++i) {
        PtyPeer peer;
        AnswerAsAnAcceptor(peer);
        peer.HangUpAfter(kFrames * kFrameSize);
        Strings arguments = commands[i];
        const std::string journal = Journal("pulled-" + std::to_string(i) + ".csv");
        arguments.insert(arguments.end(), {peer.PortName(), "--journal", journal});
        ChildProcess tool(LIRANDOL_CLI_PATH, arguments);
        if (arguments[2] == "--watch") {
            // The station waits for the next acceptor; what it told of this one is the point.
            ASSERT_TRUE(tool.WaitForText("\"event\":\"error\"", 1, 30s));
            tool.Signal(SIGINT);
        }
        const ChildEnding ending = tool.Finish();
        ASSERT_EQ(peer.Received().size(), kFrames * kFrameSize);
        const std::vector<json> errors = OfKind(ending.out, {"error"});
        ASSERT_EQ(errors.size(), 1U) << arguments[2] << "\n" << ending.out << ending.err;
        EXPECT_EQ(errors[0].at("frames_written"), kFrames) << arguments[2];
        const std::vector<std::string> rows = Rows(journal);
        ASSERT_EQ(rows.size(), 1U) << arguments[2];
        EXPECT_TRUE(RowWithoutTimes(rows[0]).ends_with("," + std::to_string(kFrames)))
            << arguments[2] << ": " << rows[0];
    }
}

// Ctrl+C in the middle of a station's run: the run stops between two frames and is told as in the
// other modes, "interrupted" with the frames the acceptor got, and the summary's exit is the
// tool's own.
TEST_F(CliJournalRows, AStationEndedByASignalTellsTheInterruptedRunAndItsExitStatus) {
    PtyPeer peer;
    AnswerAsAnAcceptor(peer);
    const std::string journal = Journal("station.csv");
    ChildProcess tool(LIRANDOL_CLI_PATH, {"program", "--watch", "--json", "--ports",
                                          peer.PortName(), "--journal", journal});
    ASSERT_TRUE(peer.WaitForBytes(20 * kFrameSize, 30s));
    tool.Signal(SIGINT);
    const ChildEnding ending = tool.Finish();
    ASSERT_TRUE(peer.WaitUntilClosed(2s));
    const std::size_t frames = peer.Received().size() / kFrameSize;
    EXPECT_EQ(ending.status, 130) << ending.err;
    const std::vector<json> objects = JsonObjects(ending.out);
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects.back().at("event"), "summary");
    EXPECT_EQ(objects.back().at("exit"), 130);
    const std::vector<json> interrupted = OfKind(ending.out, {"interrupted"});
    ASSERT_EQ(interrupted.size(), 1U) << ending.out;
    EXPECT_EQ(interrupted[0].at("frames_written"), frames);
    EXPECT_TRUE(OfKind(ending.out, {"error"}).empty()) << ending.out;
    const std::vector<std::string> rows = Rows(journal);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(RowWithoutTimes(rows[0]), peer.PortName() + ",,Прошивка прервана: записано " +
                                            std::to_string(frames) + " из 187 кадров," +
                                            std::to_string(frames));
}

// The port is free for the next program: another user's search finds the acceptor on it (an
// exclusive flag left set would keep out anyone but root).
void ExpectAnotherUserFindsTheAcceptor(const PtyPeer& peer) {
    const SharedCopy cli(LIRANDOL_CLI_PATH);
    ChildOptions options;
    if (::geteuid() == 0) {
        options.user = kNobody;
    }
    ChildProcess again(cli.Path(), {"find", "--ports", peer.PortName()}, options);
    const ChildEnding ending = again.Finish();
    EXPECT_EQ(ending.status, 0) << ending.out << ending.err;
}

std::string InterruptedRow(const std::string& port, const std::string& result, std::size_t frames) {
    return port + ",," + result + ": записано " + std::to_string(frames) + " из 187 кадров," +
           std::to_string(frames);
}

// A closed terminal sends SIGHUP twice (the kernel, then the shell); Ctrl+C pressed twice in a
// hurry sends two SIGINTs 20 ms apart. Each is one request in every mode: the run stops between two
// frames and is recorded as an interrupted run, and the port is closed as usual.
TEST_F(CliJournalRows, SignalsOfOneMomentStopTheRunAsOneRequestInEveryMode) {
    struct Case {
        Strings arguments;
        int signal;
        std::chrono::milliseconds apart;
    };
    const std::vector<Case> cases = {
        {{"program", "--port"}, SIGHUP, 1ms},
        {{"program", "--all", "--ports"}, SIGINT, 20ms},
        {{"program", "--watch", "--ports"}, SIGINT, 20ms},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        PtyPeer peer;
        AnswerAsAnAcceptor(peer);
        OpenToEveryone(peer.DevicePath());
        Strings arguments = c.arguments;
        const std::string journal = Journal("together-" + std::to_string(i) + ".csv");
        arguments.insert(arguments.end(), {peer.PortName(), "--journal", journal});
        ChildProcess tool(LIRANDOL_CLI_PATH, arguments);
        ASSERT_TRUE(peer.WaitForBytes(20 * kFrameSize, 30s)) << arguments[1];
        tool.Signal(c.signal);
        std::this_thread::sleep_for(c.apart);
        tool.Signal(c.signal);
        const ChildEnding ending = tool.Finish();
        ASSERT_TRUE(peer.WaitUntilClosed(2s)) << arguments[1];
        const std::size_t frames = peer.Received().size() / kFrameSize;
        EXPECT_EQ(ending.status, 128 + c.signal) << arguments[1] << "\n" << ending.err;
        EXPECT_THAT(ending.err, ::testing::Not(::testing::HasSubstr("повторный сигнал")));
        const std::vector<std::string> rows = Rows(journal);
        ASSERT_EQ(rows.size(), 1U) << arguments[1];
        EXPECT_EQ(RowWithoutTimes(rows[0]),
                  InterruptedRow(peer.PortName(), "Прошивка прервана", frames))
            << arguments[1];
        ExpectAnotherUserFindsTheAcceptor(peer);
    }
}

// Suspends or resumes what the port sends (tcflow on a descriptor of the test's own): a write
// then waits as on a line that takes nothing in. The suspension belongs to the terminal.
void HoldOutput(const PtyPeer& peer, bool hold) {
    const int port = ::open(peer.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(port, 0) << "root opens a port held exclusively";
    EXPECT_EQ(::tcflow(port, hold ? TCOOFF : TCOON), 0);
    ::close(port);
}

// A second signal after that moment, while the first one's stop waits on a line that takes
// nothing in, ends the tool at once. What would outlive it is undone all the same: the port is not
// left exclusive, and the run under way has its row, with the frames the acceptor got.
TEST_F(CliJournalRows, ASecondSignalEndsTheToolAtOnceYetFreesThePortAndRecordsTheRun) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "holding the line opens the port beside the tool, which needs root";
    }
    PtyPeer peer;
    AnswerAsAnAcceptor(peer);
    OpenToEveryone(peer.DevicePath());
    const std::string journal = Journal("at-once.csv");
    ChildProcess tool(LIRANDOL_CLI_PATH,
                      {"program", "--port", peer.PortName(), "--journal", journal});
    ASSERT_TRUE(peer.WaitForBytes(20 * kFrameSize, 30s));
    HoldOutput(peer, true);
    // The next frame's write has begun, and waits.
    std::this_thread::sleep_for(100ms);
    tool.Signal(SIGTERM);
    // Past the moment in which signals count as one; well within the held write's timeout.
    std::this_thread::sleep_for(700ms);
    tool.Signal(SIGINT);
    const ChildEnding ending = tool.Finish();
    HoldOutput(peer, false);
    ASSERT_TRUE(peer.WaitUntilClosed(2s));
    const std::size_t frames = peer.Received().size() / kFrameSize;
    EXPECT_EQ(ending.status, 130);
    EXPECT_THAT(ending.err, ::testing::HasSubstr("повторный сигнал"));
    const std::vector<std::string> rows = Rows(journal);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(RowWithoutTimes(rows[0]),
              InterruptedRow(peer.PortName(), "Прошивка прервана повторным сигналом", frames));
    ExpectAnotherUserFindsTheAcceptor(peer);
}

}  // namespace
}  // namespace lirandol::test
