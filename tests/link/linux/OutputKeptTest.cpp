// SPDX-License-Identifier: GPL-3.0-or-later
// What a port keeps across a run on plain pseudo-terminals: bytes a write reported as sent reach
// the reader even when it reads them only after the close, each write's line time counts from
// when the system took its last byte, and the port's own settings come back at close.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/HandOverQueue.h"
#include "link/PortCommand.h"
#include "link/TBComPort.h"
#include "link/linux/LinuxBackend.h"
#include "sim/PseudoTerminal.h"
#include "tests/link/linux/LinuxTestSupport.h"
#include "tests/support/ImageBytes.h"

namespace lirandol::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Everything the master holds now.
Bytes ReadAll(int master) {
    Bytes got;
    std::array<std::uint8_t, 4096> chunk{};
    for (;;) {
        const ssize_t n = ::read(master, chunk.data(), chunk.size());
        if (n <= 0) {
            return got;
        }
        got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    }
}

TEST(OutputKept, AReaderThatStalledBeforeTheRunGetsTheWholeImageAfterTheClose) {
    PseudoTerminal pty;
    // More than 4 KB waits for a reader that does not read: the kernel's read buffer of the far
    // end is full, so what the run writes queues behind it.
    const Bytes backlog(8192, 0xEE);
    ASSERT_EQ(::write(pty.Slave(), backlog.data(), backlog.size()),
              static_cast<ssize_t>(backlog.size()));

    HandOverQueue queue;
    TBComPort port(CreatePlatformBackend(), queue);
    ApplyEu2PortSettings(port);
    PortCommand(port, pty.PortName(), "INIT");
    bool allSent = true;
    for (const std::string_view text : CoinDataFrames) {
        const DeviceFrame frame = DecodeFrameText(text);
        allSent = allSent && port.Write(frame.bytes.data(), 5) == 5;
    }
    PortCommand(port, pty.PortName(), "DONE");
    ASSERT_TRUE(allSent);

    // The reader resumes.
    const Bytes got = ReadAll(pty.Master());
    const Bytes image = ImageBytes();
    ASSERT_GE(got.size(), image.size());
    EXPECT_EQ(Bytes(got.end() - static_cast<std::ptrdiff_t>(image.size()), got.end()), image)
        << got.size() << " bytes reached the reader";
}

TEST(OutputKept, ThePortsOwnSettingsComeBackAtClose) {
    PseudoTerminal pty;
    termios cooked{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &cooked), 0);
    cooked.c_iflag |= IXON | ICRNL;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cfsetospeed(&cooked, B1200);
    cfsetispeed(&cooked, B1200);
    ASSERT_EQ(::tcsetattr(pty.Slave(), TCSANOW, &cooked), 0);
    ASSERT_EQ(::tcgetattr(pty.Slave(), &cooked), 0);

    const auto expectCooked = [&] {
        termios now{};
        ASSERT_EQ(::tcgetattr(pty.Slave(), &now), 0);
        EXPECT_EQ(now.c_iflag, cooked.c_iflag);
        EXPECT_EQ(now.c_oflag, cooked.c_oflag);
        EXPECT_EQ(now.c_lflag, cooked.c_lflag);
        EXPECT_EQ(now.c_cflag, cooked.c_cflag);
        EXPECT_EQ(cfgetospeed(&now), B1200);
    };
    HandOverQueue queue;
    TBComPort port(CreatePlatformBackend(), queue);
    ApplyEu2PortSettings(port);
    PortCommand(port, pty.PortName(), "INIT");
    termios raw{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &raw), 0);
    EXPECT_EQ(cfgetospeed(&raw), B9600);
    PortCommand(port, pty.PortName(), "DONE");
    expectCooked();

    // Also after an open that fails half-way (a pseudo-terminal carries no parity).
    port.Parity = TParity::paEven;
    EXPECT_THROW(port.Open(), EComPort);
    EXPECT_FALSE(port.Connected());
    expectCooked();
}

TEST(OutputKept, ALineTimeCountsFromWhenTheSystemTookTheLastByte) {
    PseudoTerminal pty;
    Clock::time_point tookBytes{};
    bool preempted = false;
    LinuxBackend::Seams seams;
    // The thread loses the processor between the write's clock reading and its system call.
    seams.beforeWriteCall = [&] {
        if (!preempted) {
            preempted = true;
            std::this_thread::sleep_for(40ms);
        }
        tookBytes = Clock::now();  // the system call follows at once
    };
    LinuxBackend backend(seams);
    OpenLikeThePortObject(backend, pty.PortName());
    const Bytes frame{0x82, 0x00, 0x55, 0xD2, 0xA9};
    ASSERT_EQ(backend.Write(frame), 5U);
    const Clock::time_point returned = Clock::now();
    const auto afterTheBytes = returned - tookBytes;
    // 5 bytes of 10 bits at 9600 baud.
    EXPECT_GE(afterTheBytes, std::chrono::microseconds(5208));
    // The moment the pauses after the frame count from: not before the bytes' line time, and not
    // after the write returned.
    const std::optional<Clock::time_point> onTheLine = backend.LastWriteOnTheLine();
    ASSERT_TRUE(onTheLine);
    EXPECT_GE(*onTheLine - tookBytes, std::chrono::microseconds(5208));
    EXPECT_LE(*onTheLine, returned);
    backend.CloseDevice();
}

TEST(OutputKept, ANameTooLongForTheSystemIsAPortThatDoesNotExist) {
    LinuxBackend backend;
    for (const std::string& name : {std::string(300, 'a'), "pts/" + std::string(5000, '1')}) {
        const std::optional<EComPort> error = ComErrorOf([&] { backend.OpenDevice(name); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->FailedStep(), ComError::NotFound);
        EXPECT_STREQ(error->what(), "Попытка открыть несуществующий COM-порт");
        EXPECT_EQ(error->OsError(), ENAMETOOLONG);
    }
}

}  // namespace
}  // namespace lirandol::test
