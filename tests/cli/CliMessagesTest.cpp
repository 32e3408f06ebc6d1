// SPDX-License-Identifier: GPL-3.0-or-later
// What lirandol-cli tells the technician: an error names the port it happened on and adds the
// system's reason; a reply during a run prints nothing; port names cannot drive the terminal; and
// a simulated run says when the acceptor's memory does not hold the image, also with --all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "cli/commands/Commands.h"
#include "cli/commands/Simulation.h"
#include "link/PortCommand.h"
#include "link/TBComPort.h"
#include "sim/VirtualAcceptor.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Emulator.h"

namespace lirandol::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

ChildEnding Cli(const std::vector<std::string>& arguments) {
    ChildProcess tool(LIRANDOL_CLI_PATH, arguments);
    return tool.Finish();
}

// The port is held the way another instance holds it.
class HeldPort {
  public:
    explicit HeldPort(const std::string& name) {
        ApplyEu2PortSettings(port_);
        port_.SetPort(name);
        port_.Open();
    }

  private:
    TBComPort port_;
};

TEST(CliMessages, AnErrorNamesThePortItHappenedOnNotTheLastOneShown) {
    VirtualAcceptor silent;
    silent.StaySilent();
    VirtualAcceptor busy;
    const HeldPort holder(busy.PortName());
    const std::string ports = silent.PortName() + "," + busy.PortName();
    for (const std::string command : {"find", "program"}) {
        SCOPED_TRACE(command);
        const ChildEnding ending = Cli({command, "--ports", ports});
        EXPECT_EQ(ending.status, 3);
        EXPECT_EQ(ending.out, silent.PortName() + "\n");  // the healthy port, shown as probed
        EXPECT_THAT(ending.err, StartsWith(busy.PortName() + ": Порт занят другой программой"));
    }
}

TEST(CliMessages, AReplyDuringARunOnANamedPortPrintsNothing) {
    if (!test::Emulator().empty()) {
        GTEST_SKIP() << "each frame's answer must come within the run's answer window, a "
                        "real-time bound that under "
                     << test::Emulator() << " (every thread emulated) is missed";
    }
    // Two replies to each frame: the run reads one, and the other is still waiting when the run
    // lets its messages run after the last frame, where the receive handler recognises it.
    VirtualAcceptor acceptor;
    std::vector<std::uint8_t> twice(kReplyFrame.bytes.begin(), kReplyFrame.bytes.end());
    twice.insert(twice.end(), twice.begin(), twice.end());
    acceptor.AnswerFrames(twice);
    const ChildEnding ending = Cli({"program", "--port", acceptor.PortName()});
    EXPECT_EQ(ending.status, 0) << ending.err;
    const std::string name = acceptor.PortName();
    EXPECT_EQ(ending.out, name + "\n" + name + "...Ok\nПрошивка завершена: " + name +
                              ", ответил на 187 из 187 кадров\n");
    EXPECT_EQ(ending.err, "");
}

TEST(CliMessages, ControlCharactersInPortNamesArePrintedEscaped) {
    const std::string name = "tty\x1b[2J\x9b\\X";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"find", "--ports", name},
          std::vector<std::string>{"find", "--all", "--ports", name},
          std::vector<std::string>{"program", "--port", name}}) {
        SCOPED_TRACE(arguments[1]);
        const ChildEnding ending = Cli(arguments);
        EXPECT_EQ(ending.status, 3);
        EXPECT_THAT(ending.err, StartsWith("tty\\x1B[2J\\x9B\\x5CX: "));
        const std::string all = ending.out + ending.err;
        EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](char c) {
            return c == '\x1b' || c == '\x9b';
        })) << all;
    }
}

// The tool's own virtual acceptor, one of whose memory cells does not keep what it is sent.
class SimulatedMismatch : public ::testing::Test {
  protected:
    SimulatedMismatch() { simulation.Acceptor(0).BreakMemoryCell(0x00); }

    int Program(bool all) {
        cli::ActionOptions options;
        options.all = all;
        return cli::RunFindOrProgram(options, true, &simulation, interruption, {out, err});
    }

    cli::Simulation simulation{1};
    cli::Interruption interruption;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(SimulatedMismatch, AOneByOneRunExitsWith4) {
    EXPECT_EQ(Program(false), 4) << out.str() << err.str();
    EXPECT_THAT(out.str(), HasSubstr("Память монетоприёмника не совпадает с образом"));
}

TEST_F(SimulatedMismatch, AnAllAtOnceRunExitsWith4Too) {
    EXPECT_EQ(Program(true), 4) << out.str() << err.str();
    EXPECT_THAT(out.str(), HasSubstr("прошит"));
    EXPECT_THAT(out.str(), HasSubstr("Память монетоприёмника не совпадает с образом"));
}

}  // namespace
}  // namespace lirandol::test
