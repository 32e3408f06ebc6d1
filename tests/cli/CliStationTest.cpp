// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol-cli's station mode, journal and --json run as a user runs them, against virtual
// acceptors; standard output is parsed as JSON lines and checked to hold nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "sim/VirtualAcceptor.h"
#include "tests/cli/CrlfLines.h"
#include "tests/support/CliProcess.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TestFolder.h"

namespace lirandol {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One run of the tool: its exit status, each line of standard output parsed as JSON, and standard
// error kept apart as text.
struct JsonRun {
    int status = -1;
    // Only lines that parsed are kept; a line that fails adds a test failure and is dropped, so
    // this can hold fewer entries than standard output had lines.
    std::vector<json> objects;  // standard output, one object per line
    std::string err;
};

// Runs the tool with standard error apart; every line of standard output must be one object.
JsonRun RunJson(const std::string& arguments) {
    JsonRun run;
    // Standard error goes to run.err, so result.out is standard output alone and any human text
    // written there fails the parse below.
    const test::CliResult result = test::RunCliApart(LIRANDOL_CLI_PATH, arguments, run.err);
    run.status = result.status;
    std::istringstream lines(result.out);
    // getline splits on '\n' and yields no empty entry after a final newline, but an empty line in
    // the middle reaches json::parse, which throws on it.
    for (std::string line; std::getline(lines, line);) {
        try {
            run.objects.push_back(json::parse(line));
        } catch (const json::parse_error&) {
            ADD_FAILURE() << "not a JSON line on standard output: " << line;
        }
    }
    return run;
}

// Keeps the objects whose "event" equals kind, in output order; at() throws on an object that has
// no "event" key, which fails the test.
std::vector<json> OfKind(const JsonRun& run, const std::string& kind) {
    std::vector<json> found;
    for (const json& object : run.objects) {
        if (object.at("event") == kind) {
            found.push_back(object);
        }
    }
    return found;
}

// Gives each test a fresh folder for its journal; gtest runs TearDown even after an ASSERT fails,
// so the folder is removed either way.
class JournalPath : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = test::MakeTestFolder("lirandol-cli-journal"); }
    void TearDown() override { fs::remove_all(dir_); }

    // A file name in Cyrillic, so the journal is opened by a non-ASCII path; callers wrap it in
    // single quotes so it stays one argument on the command line.
    std::string Path() const { return (dir_ / "журнал.csv").string(); }
    std::vector<std::string> Lines() const {
        // Binary mode keeps each CR byte, so CrlfLines sees the line ends exactly as written;
        // entry 0 is the header, so a journal of n attempts has n + 1 lines.
        std::ifstream in(Path(), std::ios::binary);
        return cli::CrlfLines({std::istreambuf_iterator<char>(in), {}});
    }

    fs::path dir_;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(CliJson, PortsGivesOneObjectPerPortAndASummary) {
    const JsonRun run = RunJson("ports --json");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(run.objects.empty());
    const json& summary = run.objects.back();
    EXPECT_EQ(summary.at("event"), "summary");
    // Every object but the summary must be a port: with three ports found there are four objects
    // and "ports" is 3.
    EXPECT_EQ(summary.at("ports").get<std::size_t>(), run.objects.size() - 1);
    for (const json& port : OfKind(run, "port")) {
        for (const char* field : {"port", "description", "hardware_id", "vid", "pid",
                                  "serial_number", "location", "stable_link", "time"}) {
            EXPECT_TRUE(port.contains(field)) << field << " in " << port.dump();
        }
    }
}

TEST(CliJson, FindNamesThePortThatAnsweredAndPrintsNothingElseOnStandardOutput) {
    VirtualAcceptor silent;
    silent.StaySilent();
    VirtualAcceptor acceptor;
    const JsonRun run =
        RunJson("find --json --ports " + silent.PortName() + "," + acceptor.PortName());
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(OfKind(run, "found").size(), 1U);
    EXPECT_EQ(OfKind(run, "found")[0].at("port"), acceptor.PortName());
    const json& summary = run.objects.back();
    EXPECT_EQ(summary.at("event"), "summary");
    EXPECT_EQ(summary.at("command"), "find");
    EXPECT_EQ(summary.at("exit"), 0);
}

TEST(CliJson, FindingNothingIsASummaryWithItsExitStatus) {
    VirtualAcceptor silent;
    silent.StaySilent();
    const JsonRun run = RunJson("find --json --ports " + silent.PortName());
    // Finding nothing gives status 1 both for the process and in the summary's "exit", and still
    // prints that summary.
    EXPECT_EQ(run.status, 1);
    ASSERT_FALSE(run.objects.empty());
    EXPECT_TRUE(OfKind(run, "found").empty());
    EXPECT_EQ(run.objects.back().at("exit"), 1);
}

TEST_F(JournalPath, ProgramWritesTheJsonRunAndOneJournalLine) {
    VirtualAcceptor acceptor;
    const JsonRun run =
        RunJson("program --json --port " + acceptor.PortName() + " --journal '" + Path() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> programmed = OfKind(run, "programmed");
    ASSERT_EQ(programmed.size(), 1U);
    EXPECT_EQ(programmed[0].at("port"), acceptor.PortName());
    // 187 frames is the whole image, the same count the journal line below records.
    EXPECT_EQ(programmed[0].at("frames_written"), 187);
    EXPECT_GT(programmed[0].at("seconds").get<double>(), 0);
    EXPECT_EQ(run.objects.back().at("event"), "summary");
    EXPECT_TRUE(acceptor.WaitFor([](const AcceptorReport& r) { return r.MatchesImage(); },
                                 std::chrono::seconds(2)));

    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2U);
    // The header line begins with the UTF-8 byte order mark, three bytes, which substr(0, 3)
    // isolates.
    EXPECT_EQ(lines[0].substr(0, 3), "\xEF\xBB\xBF");
    // The empty field between the port name and "прошит" sits between the two commas.
    EXPECT_TRUE(Contains(lines[1], "," + acceptor.PortName() + ",,прошит,187,")) << lines[1];
}

// A folder that is not there, and a FIFO nobody reads (which would hold the open forever).
TEST_F(JournalPath, AJournalThatCannotBeOpenedEndsTheCommandBeforeAnyPortIsTouched) {
    VirtualAcceptor acceptor;
    const std::string missing = (dir_ / "нет" / "журнал.csv").string();
    const std::string fifo = (dir_ / "fifo").string();
    // A FIFO that nobody reads would block an open for writing, so a tool that tried to open it
    // that way would never finish this run.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Two journals times three program modes gives six runs, each of which must end with status 2
    // and name the journal in its error.
    for (const std::string& journal : {missing, fifo}) {
        for (const std::string& command :
             {"program --port " + acceptor.PortName(),
              "program --all --ports " + acceptor.PortName(),
              "program --watch --count 1 --ports " + acceptor.PortName()}) {
            std::string err;
            const test::CliResult result =
                test::RunCliApart(LIRANDOL_CLI_PATH, command + " --journal '" + journal + "'", err);
            EXPECT_EQ(result.status, 2) << command << "\n" << err;
            EXPECT_TRUE(Contains(err, "Журнал " + journal + ": не открывается: ")) << err;
        }
    }
    // Zero opens after all six runs shows that each one failed on the journal before opening any
    // port.
    EXPECT_EQ(acceptor.Report().opens, 0);
}

TEST_F(JournalPath, AllProgramsEveryAcceptorAndJournalsEachAttempt) {
    VirtualAcceptor first;
    VirtualAcceptor second;
    const JsonRun run = RunJson("program --all --json --ports " + first.PortName() + "," +
                                second.PortName() + " --journal '" + Path() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(OfKind(run, "programmed").size(), 2U);
    // Three lines: the header and one for each of the two programmed acceptors.
    EXPECT_EQ(Lines().size(), 3U);
}

TEST_F(JournalPath, WatchWithACountProgramsThatManyAndJournalsThem) {
    VirtualAcceptor silent;
    silent.StaySilent();
    VirtualAcceptor acceptor;
    const JsonRun run = RunJson("program --watch --count 1 --json --ports " + silent.PortName() +
                                "," + acceptor.PortName() + " --journal '" + Path() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(OfKind(run, "programmed").size(), 1U);
    // The silent port is reported as an event on standard output, yet it adds no journal line, as
    // the assert below checks.
    EXPECT_EQ(OfKind(run, "silent").size(), 1U);
    EXPECT_EQ(run.objects.back().at("programmed"), 1);
    EXPECT_EQ(acceptor.Report().received, test::ImageBytes());
    // The silent port got no bytes, so programming went only to the port that answered.
    EXPECT_TRUE(silent.Report().received.empty());
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2U) << "a silent port is no attempt at an acceptor";
    EXPECT_TRUE(Contains(lines[1], acceptor.PortName() + ",,прошит,187,"));
}

TEST(CliStation, SimulatedBenchIsProgrammedUntilTheCount) {
    // --simulate supplies its own bench, so no --ports list is given, and --count 2 ends the
    // station after two acceptors.
    const JsonRun run = RunJson("program --watch --simulate --count 2 --json");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(OfKind(run, "programmed").size(), 2U);
    EXPECT_FALSE(OfKind(run, "plugged").empty());
    EXPECT_EQ(run.objects.back().at("event"), "summary");
}

TEST(CliStation, HumanLinesTellEachEventAndTheCountsAtTheEnd) {
    VirtualAcceptor acceptor;
    const test::CliResult result =
        test::RunCli(LIRANDOL_CLI_PATH, "program --watch --count 1 --ports " + acceptor.PortName());
    ASSERT_EQ(result.status, 0) << result.out;
    const std::string port = acceptor.PortName();
    EXPECT_TRUE(Contains(result.out, port + ": подключён")) << result.out;
    EXPECT_TRUE(Contains(result.out, port + ": поиск монетоприёмника"));
    EXPECT_TRUE(Contains(result.out, port + ": монетоприёмник найден, прошивка"));
    EXPECT_TRUE(Contains(result.out, port + ": прошит за "));
    EXPECT_TRUE(Contains(result.out, "Прошито: 1, ошибок: 0"));
    EXPECT_FALSE(Contains(result.out, "\a")) << "no bells where standard error is no terminal";
}

}  // namespace
}  // namespace lirandol
