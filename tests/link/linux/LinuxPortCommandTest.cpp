// SPDX-License-Identifier: GPL-3.0-or-later
// The port object and PortCommand on real pseudo-terminals, against the virtual acceptor, in
// real time.
#include <gtest/gtest.h>
#include <termios.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "link/HandOverQueue.h"
#include "link/PortCommand.h"
#include "link/TBComPort.h"
#include "protocol/CoinDataFrames.h"
#include "protocol/DeviceReply.h"
#include "sim/PseudoTerminal.h"
#include "sim/VirtualAcceptor.h"
#include "tests/link/linux/LinuxTestSupport.h"

namespace lirandol::test {
namespace {

// One five-byte frame, matching the length the writes below pass.
const std::array<std::uint8_t, 5> kBlockEnd{0x89, 0x01, 0x02, 0x03, 0x8F};

// Each test gets a port object wired to its own queue, with the acceptor's line settings already
// applied before any open.
class AcceptorPort : public ::testing::Test {
  protected:
    AcceptorPort() { ApplyEu2PortSettings(port); }

    // Predicates on the acceptor's report for WaitFor, since the acceptor sees opens and closes
    // asynchronously.
    static bool IsOpen(const AcceptorReport& r) { return r.portOpen; }
    static bool IsClosed(const AcceptorReport& r) { return !r.portOpen; }

    HandOverQueue queue;  // the test thread owns the port through it
    TBComPort port{CreatePlatformBackend(), queue};
};

// INIT opens the named port only when none is open, and DONE closes whatever is open whatever name
// it is given. The final counts prove this: the acceptor was opened once and the other never.
TEST_F(AcceptorPort, PortCommandOpensAndClosesOnlyAsItsStepsSay) {
    VirtualAcceptor acceptor;
    VirtualAcceptor other;

    PortCommand(port, acceptor.PortName(), "INIT");
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(port.Port(), acceptor.PortName());
    EXPECT_TRUE(acceptor.WaitFor(IsOpen, kPatience));

    // A second INIT leaves the open port in use, under its name; DONE closes that one.
    PortCommand(port, other.PortName(), "INIT");
    EXPECT_EQ(port.Port(), acceptor.PortName());
    PortCommand(port, other.PortName(), "DONE");
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(acceptor.WaitFor(IsClosed, kPatience));

    // Neither name opens a port, and neither throws.
    for (const char* name : {"NONE", ""}) {
        PortCommand(port, name, "INIT");
        EXPECT_FALSE(port.Connected()) << name;
    }
    PortCommand(port, acceptor.PortName(), "DONE");
    // The command is matched case-sensitively: "init" opens nothing.
    PortCommand(port, acceptor.PortName(), "init");
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(acceptor.Report().opens, 1);
    EXPECT_EQ(other.Report().opens, 0);
}

// The acceptor's stored settings as the line itself holds them after an open, whatever the
// port object held before.
TEST(Eu2PortSettings, ThePseudoTerminalRunsAt9600With8N1) {
    PseudoTerminal pty;
    HandOverQueue queue;
    TBComPort port(CreatePlatformBackend(), queue);
    // Other values are set first, so the test shows that ApplyEu2PortSettings replaces them.
    port.BaudRate = TBaudRate::br1200;
    port.ByteSize = TByteSize::bs7;
    port.StopBits = TStopBits::sb2;
    ApplyEu2PortSettings(port);
    port.SetPort(pty.PortName());
    port.Open();

    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    EXPECT_EQ(cfgetispeed(&tio), B9600);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0U);
    port.Close();
}

// The holder, with its own queue, keeps the port open as another program would. While it does,
// INIT fails as busy and the port stays closed; it opens once the holder lets go.
TEST_F(AcceptorPort, APortThatIsHeldOrMissingStaysClosed) {
    VirtualAcceptor acceptor;
    HandOverQueue otherQueue;
    TBComPort holder(CreatePlatformBackend(), otherQueue);
    ApplyEu2PortSettings(holder);
    PortCommand(holder, acceptor.PortName(), "INIT");

    ExpectComError([&] { PortCommand(port, acceptor.PortName(), "INIT"); }, ComError::Busy,
                   "Порт занят другой программой");
    EXPECT_FALSE(port.Connected());
    ExpectComError([&] { PortCommand(port, "ttyLirandolMissing0", "INIT"); }, ComError::NotFound,
                   "Попытка открыть несуществующий COM-порт");
    EXPECT_FALSE(port.Connected());
    // Prefixing "../" to the absolute device path gives a name with a ".." component. It is
    // refused as not found even though a real device lies behind it.
    ExpectComError([&] { PortCommand(port, "../" + acceptor.DevicePath(), "INIT"); },
                   ComError::NotFound, "Попытка открыть несуществующий COM-порт");
    EXPECT_FALSE(port.Connected());

    PortCommand(holder, acceptor.PortName(), "DONE");
    PortCommand(port, acceptor.PortName(), "INIT");
    EXPECT_TRUE(port.Connected());
    PortCommand(port, acceptor.PortName(), "DONE");
}

TEST_F(AcceptorPort, AnAcceptorThatVanishesEndsTheActionWithAClearErrorAndTheCloseWorks) {
    VirtualAcceptor acceptor;
    acceptor.StaySilent();
    PortCommand(port, acceptor.PortName(), "INIT");
    acceptor.Vanish();
    // The loss of the device reaches the test thread through the queue.
    ASSERT_TRUE(WaitForHandOver(queue, kPatience));  // the loss, handed over once

    // Nothing spins while the port waits to be closed.
    const auto cpuBefore = ProcessCpuTime();
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(ProcessCpuTime() - cpuBefore, 100ms);

    ExpectComError([&] { port.Write(kBlockEnd.data(), 5); }, ComError::Write,
                   "Ошибка записи в порт");
    std::array<std::uint8_t, 5> buffer{};
    ExpectComError([&] { port.Read(buffer.data(), 5); }, ComError::Read, "Ошибка чтения из порта");
    // DONE still closes the port after the loss, so the next INIT can open a fresh one.
    PortCommand(port, acceptor.PortName(), "DONE");
    EXPECT_FALSE(port.Connected());

    // The next action works once a device is back.
    VirtualAcceptor back;
    PortCommand(port, back.PortName(), "INIT");
    EXPECT_TRUE(port.Connected());
    PortCommand(port, back.PortName(), "DONE");
}

TEST_F(AcceptorPort, TheWholeImageReachesTheAcceptorsMemory) {
    VirtualAcceptor acceptor;
    acceptor.StaySilent();
    acceptor.AnswerFrames({0x06});
    PortCommand(port, acceptor.PortName(), "INIT");
    // Writes every frame five bytes at a time, reading between writes so that answers do not pile
    // up.
    for (const std::string_view text : CoinDataFrames) {
        DeviceFrame frame = DecodeFrameText(text);
        ASSERT_EQ(port.Write(frame.bytes.data(), 5), 5);
        // The count read is ignored: an answer may not have arrived yet.
        port.Read(frame.bytes.data(), 5);  // the answer, if it is there yet
    }
    // Runs whatever was handed over during the writes before the port is closed.
    queue.RunPending();
    PortCommand(port, acceptor.PortName(), "DONE");

    // Waits until the acceptor has counted every frame, since it processes them on its own.
    ASSERT_TRUE(acceptor.WaitFor(
        [](const AcceptorReport& r) { return r.frames.size() == kCoinDataFrameCount; }, kPatience));
    const AcceptorReport report = acceptor.Report();
    // Every frame is five bytes long, none were skipped, and the image holds three block ends.
    EXPECT_EQ(report.received.size(), 5 * kCoinDataFrameCount);
    EXPECT_EQ(report.skippedBytes, 0U);
    EXPECT_EQ(report.blockEnds, 3U);
    EXPECT_TRUE(report.MatchesImage());
}

}  // namespace
}  // namespace lirandol::test
