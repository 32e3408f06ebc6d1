// SPDX-License-Identifier: GPL-3.0-or-later
// PortCommand: "INIT" and "DONE" on the acceptor's port object.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/link/PortFixture.h"

namespace lirandol::test {
namespace {

using ::testing::ElementsAre;

class PortCommandTest : public PortFixture {};

TEST_F(PortCommandTest, InitOpensAt9600With8N1AndClearsBothBuffers) {
    // Stored speed and framing other than the device's: INIT sets speed, parity and stop bits;
    // the data bits stay as stored.
    port->BaudRate = TBaudRate::br19200;
    port->Parity = TParity::paEven;
    port->StopBits = TStopBits::sb2;
    port->ByteSize = TByteSize::bs7;
    line->Arrive(std::vector<std::uint8_t>{0x55});  // noise from before the open

    PortCommand(*port, "COM3", "INIT");

    EXPECT_THAT(
        line->Log(),
        ElementsAre("OpenDevice COM3", "SetBufferSizes 2048 2048", "ApplyLineSettings 9600 7 N 1",
                    "ApplyTimeouts 4294967295 0 0 100 1000", "ClearBuffers 1 1"));
    EXPECT_EQ(line->InputWaiting(), 0U);
    EXPECT_TRUE(port->Connected());
    EXPECT_EQ(port->Port(), "COM3");
}

TEST_F(PortCommandTest, InitWhileOpenKeepsTheOpenPortAndItsName) {
    PortCommand(*port, "COM3", "INIT");
    PortCommand(*port, "COM4", "INIT");
    EXPECT_EQ(port->Port(), "COM3");
    const std::vector<std::string> log = line->Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "OpenDevice COM3"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "OpenDevice COM4"), 0);

    // The following DONE closes the port that was open, whatever name it is given.
    PortCommand(*port, "COM4", "DONE");
    EXPECT_FALSE(port->Connected());
    EXPECT_EQ(line->Log().back(), "CloseDevice");
}

TEST_F(PortCommandTest, InitWithNoPortNameOpensNothing) {
    for (const std::string name : {"NONE", ""}) {
        EXPECT_NO_THROW(PortCommand(*port, name, "INIT")) << name;
        EXPECT_FALSE(port->Connected()) << name;
        EXPECT_EQ(port->Port(), name);
    }
    EXPECT_TRUE(line->Log().empty());
}

TEST_F(PortCommandTest, DoneWithNoPortOpenAndOtherCommandsDoNothing) {
    PortCommand(*port, "COM3", "DONE");
    for (const std::string command : {"init", "done", "OPEN", ""}) {
        PortCommand(*port, "COM3", command);
    }
    EXPECT_TRUE(line->Log().empty());

    PortCommand(*port, "COM3", "INIT");
    const std::size_t logged = line->Log().size();
    PortCommand(*port, "COM3", "done");
    EXPECT_TRUE(port->Connected());
    EXPECT_EQ(line->Log().size(), logged);
}

TEST_F(PortCommandTest, AFailedBufferClearAfterOpenLeavesThePortOpen) {
    line->FailOn(BackendOp::ClearBuffers, ComError::PurgeComm);
    EXPECT_EQ(ErrorMessageOf([&] { PortCommand(*port, "COM3", "INIT"); }),
              "Ошибка функции PurgeComm");
    EXPECT_TRUE(port->Connected());
    PortCommand(*port, "COM3", "DONE");
    EXPECT_FALSE(port->Connected());
}

// What the device's line gets when a port object with other stored properties takes the
// acceptor's and is opened as they stand.
TEST(Eu2PortSettings, OpenThePortTheWayTheAcceptorNeedsIt) {
    auto line = std::make_shared<ScriptedLine>();
    HandOverQueue queue;
    TBComPort port(std::make_unique<ScriptedBackend>(line), queue);
    port.BaudRate = TBaudRate::br19200;
    port.ByteSize = TByteSize::bs7;
    port.Parity = TParity::paEven;
    port.StopBits = TStopBits::sb2;
    port.InBufSize = 1;
    port.OutBufSize = 1;
    port.SetPort("COM9");
    port.Timeouts = TComTimeouts{1, 2, 3, 4, 5};

    ApplyEu2PortSettings(port);
    EXPECT_FALSE(port.Connected());
    port.Open();

    EXPECT_THAT(line->Log(), ElementsAre("OpenDevice COM2", "SetBufferSizes 2048 2048",
                                         "ApplyLineSettings 9600 8 N 1",
                                         "ApplyTimeouts 4294967295 0 0 100 1000"));
    port.Close();
}

TEST_F(PortCommandTest, EveryNegativeTimeoutReachesTheSystemAsTheLargestValue) {
    port->Timeouts = TComTimeouts{-1, -2, 7, -100, 0};
    PortCommand(*port, "COM3", "INIT");
    EXPECT_EQ(line->Log()[3], "ApplyTimeouts 4294967295 4294967295 7 4294967295 0");
    PortCommand(*port, "COM3", "DONE");
}

}  // namespace
}  // namespace lirandol::test
