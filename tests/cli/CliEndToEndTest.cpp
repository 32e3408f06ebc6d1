// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol-cli run as a user runs it, against virtual acceptors on pseudo-terminals, in real time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/VirtualAcceptor.h"
#include "tests/support/CliProcess.h"
#include "tests/support/Emulator.h"
#include "tests/support/ImageBytes.h"

namespace lirandol {
namespace {

using test::CliResult;
using test::ImageBytes;

// Runs lirandol-cli with `arguments` (standard error folded into the output).
CliResult RunCli(const std::string& arguments) {
    return test::RunCli(LIRANDOL_CLI_PATH, arguments);
}

TEST(CliEndToEnd, ProgrammingPutsExactlyTheImageOnTheLine) {
    VirtualAcceptor acceptor;
    const CliResult result = RunCli("program --port " + acceptor.PortName());
    EXPECT_EQ(result.status, 0) << result.out;
    // The report is read only once the acceptor sees its port closed again, so bytes still on
    // their way through the pseudo-terminal are not missed; two seconds is the limit for that.
    ASSERT_TRUE(acceptor.WaitFor([](const AcceptorReport& r) { return !r.portOpen; },
                                 std::chrono::seconds(2)));
    const AcceptorReport report = acceptor.Report();
    EXPECT_EQ(report.received, ImageBytes());  // 935 bytes, nothing between the frames
    EXPECT_EQ(report.blockEnds, 3U);
    EXPECT_TRUE(report.MatchesImage());
    EXPECT_EQ(report.opens, 2);  // its probe, then its run
}

TEST(CliEndToEnd, FindsTheAcceptorOnTheThirdOfFourPortsAndProgramsIt) {
    std::vector<std::unique_ptr<VirtualAcceptor>> acceptors;
    std::string ports;
    // Only the acceptor at index 2 answers; the other three stay silent. The names are joined with
    // commas, with no comma before the first.
    for (int i = 0; i < 4; ++i) {
        acceptors.push_back(std::make_unique<VirtualAcceptor>());
        if (i != 2) {
            acceptors.back()->StaySilent();
        }
        ports += (i == 0 ? "" : ",") + acceptors.back()->PortName();
    }
    const CliResult result = RunCli("program --ports " + ports);
    EXPECT_EQ(result.status, 0) << result.out;
    const std::string third = acceptors[2]->PortName();
    // The search prints each port's name as it tries it and stops at the first that answers. The
    // name of the one that answered comes once more before the run's line, and the fourth port
    // never appears.
    EXPECT_EQ(result.out, acceptors[0]->PortName() + "\n" + acceptors[1]->PortName() + "\n" +
                              third + "\n" + third + "...Ok\n" + "Прошивка завершена: " + third +
                              ", ответил на 1 из 187 кадров\n");  // the reply to the run's open
    EXPECT_EQ(acceptors[3]->Report().opens, 0);                   // never opened
    EXPECT_EQ(acceptors[0]->Report().received.size(), 0U);
    ASSERT_TRUE(acceptors[2]->WaitFor([](const AcceptorReport& r) { return r.MatchesImage(); },
                                      std::chrono::seconds(2)));
}

TEST(CliEndToEnd, ExitStatusTellsNotFoundUsageAndPortErrorsApart) {
    VirtualAcceptor silent;
    silent.StaySilent();
    // A silent port alone is "not found" (status 1). An empty list or an unknown command is a
    // usage error (status 2). A port that cannot be opened is status 3.
    const CliResult notFound = RunCli("find --ports " + silent.PortName());
    EXPECT_EQ(notFound.status, 1);
    EXPECT_EQ(notFound.out, silent.PortName() + "\nНе найден\n");

    EXPECT_EQ(RunCli("find --ports ,").status, 2);
    EXPECT_EQ(RunCli("frobnicate").status, 2);

    // A name with no /dev prefix is shown as given in the error line, followed by the system's
    // reason in parentheses.
    const CliResult missing = RunCli("find --ports ttyUSB97");
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(
        missing.out,
        "ttyUSB97: Попытка открыть несуществующий COM-порт. (Нет такого файла или каталога)\n");
}

TEST(CliEndToEnd, SimulatedProgramSaysTheMemoryMatches) {
    const CliResult result = RunCli("program --simulate");
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_THAT(result.out, ::testing::HasSubstr("Память монетоприёмника совпадает с образом"));
}

// Four acceptors, each on its own port, with two ports among them where nobody answers.
struct AcceptorBench {
    std::vector<std::unique_ptr<VirtualAcceptor>> acceptors;
    std::vector<std::unique_ptr<VirtualAcceptor>> silent;
    std::string ports;

    // The loop's bound includes the silent ports still to be placed, so it shrinks as each one is
    // placed. For (3, 2): index 1 is silent and the bound drops from 5 to 4. Indexes 0, 2 and 3
    // answer, which makes four ports with one of them silent. For (4, 0) every one of the four
    // answers.
    AcceptorBench(int count, int silentCount) {
        for (int i = 0; i < count + silentCount; ++i) {
            auto acceptor = std::make_unique<VirtualAcceptor>();
            ports += (ports.empty() ? "" : ",") + acceptor->PortName();
            if (i % 3 == 1 && silentCount > 0) {
                acceptor->StaySilent();
                silent.push_back(std::move(acceptor));
                --silentCount;
            } else {
                acceptors.push_back(std::move(acceptor));
            }
        }
    }
};

TEST(CliEndToEnd, ProgramAllProgramsEveryAcceptorAtOnceAndLeavesSilentPortsAlone) {
    AcceptorBench bench(4, 2);
    // With --all, every port is probed first, then each port that answered is programmed. A silent
    // port gets no run.
    const CliResult result = RunCli("program --all --ports " + bench.ports);
    EXPECT_EQ(result.status, 0) << result.out;
    for (const auto& acceptor : bench.acceptors) {
        ASSERT_TRUE(acceptor->WaitFor([](const AcceptorReport& r) { return !r.portOpen; },
                                      std::chrono::seconds(2)));
        const AcceptorReport report = acceptor->Report();
        EXPECT_EQ(report.received, ImageBytes()) << acceptor->PortName();
        // The probe, then the run; the acceptor may see the two as one open when the run opens
        // its port right after the probe closed it.
        EXPECT_GE(report.opens, 1);
        // Each programmed port's name stands on a line of its own somewhere in the output.
        EXPECT_THAT(result.out, ::testing::HasSubstr(acceptor->PortName() + "\n"));
    }
    for (const auto& acceptor : bench.silent) {
        EXPECT_EQ(acceptor->Report().opens, 1) << "probed once, then left alone";
        EXPECT_TRUE(acceptor->Report().received.empty());
    }
    EXPECT_THAT(result.out, ::testing::HasSubstr("прошит"));
}

TEST(CliEndToEnd, OneAcceptorVanishingMidRunLeavesTheOthersProgrammed) {
    if (!test::Emulator().empty()) {
        GTEST_SKIP() << "the acceptors must be done within real-time bounds, which under "
                     << test::Emulator()
                     << " (every thread emulated) a busy machine exceeds without any fault";
    }
    AcceptorBench bench(4, 0);
    // This port's acceptor goes away while its run is under way. The run ends with exit status 3,
    // yet the other ports must still finish.
    bench.acceptors[1]->VanishAfterFrames(60);
    const CliResult result = RunCli("program --all --ports " + bench.ports);
    EXPECT_EQ(result.status, 3) << result.out;
    // It goes as its 60th frame comes in: the write of that frame fails when it is still waiting
    // for its line time then, the read after it when the acceptor's thread came later (under
    // load). Either is the link's message for a device gone mid-run.
    const std::string row = bench.acceptors[1]->PortName() + " +[0-9.]+ с  ";
    EXPECT_THAT(result.out, ::testing::ContainsRegex(row + "(Ошибка записи в порт|Ошибка чтения "
                                                           "из порта) \\(.*\\): записано "));
    // A failure on one port leaves the others alone: each must hold the whole image and have its
    // port closed again.
    for (std::size_t i = 0; i < bench.acceptors.size(); ++i) {
        if (i == 1) {
            continue;
        }
        ASSERT_TRUE(bench.acceptors[i]->WaitFor(
            [](const AcceptorReport& r) { return r.MatchesImage() && !r.portOpen; },
            std::chrono::seconds(2)))
            << bench.acceptors[i]->PortName();
    }
}

TEST(CliEndToEnd, FindAllListsEveryPortInListOrder) {
    // With (3, 2) the bench makes four ports, and only index 1 is silent (see the constructor).
    // find --all reports every port in list order, and gives the silent one a ": не ответил" line.
    AcceptorBench bench(3, 2);
    const CliResult result = RunCli("find --all --ports " + bench.ports);
    EXPECT_EQ(result.status, 0);
    // The ports in list order, the second of them silent.
    ASSERT_EQ(bench.silent.size(), 1U);
    EXPECT_EQ(result.out, bench.acceptors[0]->PortName() + "\n" + bench.silent[0]->PortName() +
                              ": не ответил\n" + bench.acceptors[1]->PortName() + "\n" +
                              bench.acceptors[2]->PortName() + "\n");

    VirtualAcceptor nobody;
    nobody.StaySilent();
    // When no port in the list answers, find --all exits with status 1, as a plain search does.
    EXPECT_EQ(RunCli("find --all --ports " + nobody.PortName()).status, 1);
}

TEST(CliEndToEnd, PortsVerboseListsThePortsOfPortsEachFirstOnItsLine) {
    const CliResult plain = RunCli("ports");
    const CliResult verbose = RunCli("ports -v");
    ASSERT_EQ(plain.status, 0) << plain.out;
    ASSERT_EQ(verbose.status, 0) << verbose.out;
    std::string names;
    std::istringstream lines(verbose.out);
    // Detail lines of -v start with four spaces. Dropping them must leave exactly the plain
    // listing, so each port keeps its name line in the same order.
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("    ")) {
            names += line + "\n";
        }
    }
    EXPECT_EQ(names, plain.out);
    // The long and the short option give the same listing.
    EXPECT_EQ(RunCli("ports --verbose").out, verbose.out);
}

// A link inside /dev that leads to the port, as the /dev/serial/by-id and by-path links do, is a
// port name like any other, and every line shows it as given. The test makes its links in
// /dev/shm, the one place inside /dev that anyone may write.
class LinkInDev {
  public:
    LinkInDev(const std::string& tag, const std::string& target)
        : path_("/dev/shm/lirandol-" + tag + "-" + std::to_string(::getpid())) {
        // A leftover path is removed first, since create_symlink fails when its target path
        // exists. The error_code overload reports a failure through Made instead of throwing, so
        // the test can skip.
        std::filesystem::remove(path_);
        std::error_code error;
        std::filesystem::create_symlink(target, path_, error);
        made_ = !error;
    }
    ~LinkInDev() { std::filesystem::remove(path_); }
    LinkInDev(const LinkInDev&) = delete;
    LinkInDev& operator=(const LinkInDev&) = delete;

    bool Made() const { return made_; }
    const std::string& Path() const { return path_; }
    // The path less its "/dev/" prefix, e.g. "/dev/shm/lirandol-silent-42" gives
    // "shm/lirandol-silent-42". This is the short form the tool resolves under /dev.
    std::string Name() const { return path_.substr(std::string("/dev/").size()); }

  private:
    std::string path_;
    bool made_ = false;
};

TEST(CliEndToEnd, APortReachedThroughALinkInsideDevIsShownByTheNameGiven) {
    VirtualAcceptor silent;
    silent.StaySilent();
    VirtualAcceptor acceptor;
    const LinkInDev toSilent("silent", silent.DevicePath());
    const LinkInDev toAcceptor("acceptor", acceptor.DevicePath());
    if (!toSilent.Made() || !toAcceptor.Made()) {
        GTEST_SKIP() << "/dev/shm is not writable here";
    }
    // One port is given by its short name and the other by its full path. Each line of the output
    // must repeat the name exactly as given, never the target of the link.
    const CliResult result = RunCli("program --ports " + toSilent.Name() + "," + toAcceptor.Path());
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, toSilent.Name() + "\n" + toAcceptor.Path() + "\n" + toAcceptor.Path() +
                              "...Ok\nПрошивка завершена: " + toAcceptor.Path() +
                              ", ответил на 1 из 187 кадров\n");
    ASSERT_TRUE(acceptor.WaitFor([](const AcceptorReport& r) { return r.MatchesImage(); },
                                 std::chrono::seconds(2)));
}

TEST(CliEndToEnd, HelpIsInRussianForTheToolAndEachCommand) {
    // The empty entry checks the tool's own help. Every other entry checks one command's help.
    for (const std::string command : {"", "ports ", "find ", "program ", "image ", "simulate "}) {
        SCOPED_TRACE(command);
        const CliResult help = RunCli(command + "--help");
        EXPECT_EQ(help.status, 0);
        // For a command the expected prefix is empty, so this check binds only the top-level help.
        EXPECT_TRUE(help.out.starts_with(command.empty() ? "lirandol-cli находит" : ""));
        EXPECT_NE(help.out.find("Использование: lirandol-cli " + command), std::string::npos)
            << help.out;
        EXPECT_NE(help.out.find("Параметры:"), std::string::npos) << help.out;
        // Words an argument parser prints by default, which must not show through the Russian
        // help.
        for (const char* english : {"Usage", "Options", "OPTIONS", "Subcommands", "Excludes",
                                    "Display program", "Print this help"}) {
            EXPECT_EQ(help.out.find(english), std::string::npos) << english << "\n" << help.out;
        }
    }
    // Only the tool's own help lists its commands.
    EXPECT_NE(RunCli("--help").out.find("Команды:"), std::string::npos);
}

}  // namespace
}  // namespace lirandol
