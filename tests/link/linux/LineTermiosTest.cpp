// SPDX-License-Identifier: GPL-3.0-or-later
// The termios built for each line setting, from a line left cooked with flow control by some
// other program: what is asked for is set, and nothing of the old line survives that would
// change or hold back a byte.
#include <gtest/gtest.h>
#include <termios.h>

#include <optional>
#include <string>

#include "link/linux/LineTermios.h"

namespace lirandol {
namespace {

// Sets every flag a raw line must clear: input translation, XON/XOFF, hardware flow, output
// processing, canonical mode and echo. It also sets odd mark/space parity with two stop bits, VMIN
// 0 with VTIME 5, and 1200 baud. Each expectation therefore shows that BuildLineTermios changed
// the value, rather than finding it already right.
termios CookedLineWithFlowControl() {
    termios tio{};
    tio.c_iflag = IXON | IXOFF | IXANY | ICRNL | ISTRIP | IGNPAR | PARMRK | INPCK;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    tio.c_cflag = CS7 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 5;
    cfsetispeed(&tio, B1200);
    cfsetospeed(&tio, B1200);
    return tio;
}

// One parameter row: the requested settings and what the built termios and BitsPerCharacter must
// give for them.
struct Built {
    LineSettings settings;
    speed_t speed;
    tcflag_t framing;  // the c_cflag bits of CSIZE, PARENB, PARODD, CMSPAR and CSTOPB
    bool parityChecked;
    // Counts a start bit, the data bits, a parity bit if any, and the stop bits, with one and a
    // half counted as two. For example, 5 data bits, no parity and 1.5 stop bits give 1+5+2 = 8.
    int bitsPerCharacter;
};

// Masks exactly the framing bits, so the comparison ignores CLOCAL, CREAD, HUPCL and the speed
// bits.
constexpr tcflag_t kFraming = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

class LineTermiosBuilt : public ::testing::TestWithParam<Built> {};

TEST_P(LineTermiosBuilt, SetsTheFramingAndLeavesARawLine) {
    const Built& expected = GetParam();
    const std::optional<termios> built =
        BuildLineTermios(CookedLineWithFlowControl(), expected.settings);
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(built);
    const termios& tio = *built;
    EXPECT_EQ(cfgetispeed(&tio), expected.speed);
    EXPECT_EQ(cfgetospeed(&tio), expected.speed);
    EXPECT_EQ(tio.c_cflag & kFraming, expected.framing);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD | HUPCL),
              static_cast<tcflag_t>(CLOCAL | CREAD | HUPCL));
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0U);
    EXPECT_EQ(tio.c_iflag & INPCK, expected.parityChecked ? static_cast<tcflag_t>(INPCK) : 0U);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | ISTRIP | IGNPAR | PARMRK), 0U);
    EXPECT_EQ(tio.c_oflag & OPOST, 0U);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0U);
    // VMIN 1 with VTIME 0 makes a read block until at least one byte is there, with no inter-byte
    // timer.
    EXPECT_EQ(tio.c_cc[VMIN], 1);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    EXPECT_EQ(BitsPerCharacter(expected.settings), expected.bitsPerCharacter);
}

// Mark parity shows as PARENB|CMSPAR|PARODD and space parity as PARENB|CMSPAR alone. One and a
// half stop bits appear as CSTOPB together with CS5.
INSTANTIATE_TEST_SUITE_P(
    Settings, LineTermiosBuilt,
    ::testing::Values(
        Built{{9600, 8, TParity::paNone, TStopBits::sb1}, B9600, CS8, false, 10},
        Built{{115200, 7, TParity::paEven, TStopBits::sb1}, B115200, CS7 | PARENB, true, 10},
        Built{{1200, 8, TParity::paOdd, TStopBits::sb2},
              B1200,
              CS8 | PARENB | PARODD | CSTOPB,
              true,
              12},
        Built{{110, 5, TParity::paNone, TStopBits::sb1_5}, B110, CS5 | CSTOPB, false, 8},
        Built{{4800, 6, TParity::paMark, TStopBits::sb1},
              B4800,
              CS6 | PARENB | CMSPAR | PARODD,
              true,
              9},
        Built{{300, 8, TParity::paSpace, TStopBits::sb2},
              B300,
              CS8 | PARENB | CMSPAR | CSTOPB,
              true,
              12}),
    [](const ::testing::TestParamInfo<Built>& param) {
        // Builds a test name from letters, digits and underscores only, as gtest requires. Rows
        // with different baud rates always get different names.
        const LineSettings& s = param.param.settings;
        return std::to_string(s.baudRate) + "_" + std::to_string(s.dataBits) + "_parity" +
               std::to_string(static_cast<int>(s.parity)) + "_stop" +
               std::to_string(static_cast<int>(s.stopBits));
    });

// Each of these settings must yield no termios at all, rather than one that is partly set.
TEST(LineTermios, RefusesWhatTermiosCannotExpress) {
    const LineSettings refused[] = {
        {14400, 8, TParity::paNone, TStopBits::sb1},  // no termios constant
        {9600, 9, TParity::paNone, TStopBits::sb1},
        {9600, 4, TParity::paNone, TStopBits::sb1},
        {9600, 8, TParity::paNone, TStopBits::sb1_5},  // one and a half only with five data bits
    };
    for (const LineSettings& settings : refused) {
        SCOPED_TRACE(std::to_string(settings.baudRate) + " baud, " +
                     std::to_string(settings.dataBits) + " data bits");
        EXPECT_FALSE(BuildLineTermios(CookedLineWithFlowControl(), settings));
    }
}

}  // namespace
}  // namespace lirandol
