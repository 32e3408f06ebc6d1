// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>

#include "link/ComSettings.h"

namespace lirandol {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Each expected time counts a start bit, the data bits, a parity bit when one is set and the stop
// bits for every byte, divides by the baud rate and rounds up to a whole microsecond. At 9600 baud
// 8N1 a byte is 10 bits, so 5 bytes are 50 bits: 50 / 9600 s = 5208.3 µs, expected 5209. With 7
// data bits and odd parity a byte is again 10 bits, so 10 bytes give 10417.
TEST(LineTime, CountsStartDataParityAndStopBitsAtTheBaudRate) {
    const struct {
        LineSettings settings;
        std::size_t bytes;
        microseconds time;
    } cases[] = {
        {{9600, 8, TParity::paNone, TStopBits::sb1}, 5, microseconds(5209)},  // 50 bits, rounded up
        {{9600, 8, TParity::paNone, TStopBits::sb1}, 1, microseconds(1042)},
        {{9600, 8, TParity::paEven, TStopBits::sb1}, 5, microseconds(5730)},  // 55 bits
        {{9600, 8, TParity::paNone, TStopBits::sb2}, 5, microseconds(5730)},
        {{9600, 8, TParity::paNone, TStopBits::sb1_5}, 5, microseconds(5730)},  // as two
        {{9600, 7, TParity::paOdd, TStopBits::sb1}, 10, microseconds(10417)},
        {{115200, 8, TParity::paNone, TStopBits::sb1}, 5, microseconds(435)},
        {{9600, 8, TParity::paNone, TStopBits::sb1}, 0, microseconds(0)},
        {{0, 8, TParity::paNone, TStopBits::sb1}, 5, microseconds(0)},  // no speed set
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LineTime(c.settings, c.bytes), c.time)
            << c.settings.baudRate << " baud, " << c.bytes << " bytes";
    }
}

// The fourth value acts as the per-byte multiplier and the fifth as the constant, in milliseconds:
// 100 × 5 + 1000 = 1500. Both zero, or either one at UINT32_MAX, means no total timeout at all.
TEST(WriteTotalTimeout, IsTheMultiplierPerBytePlusTheConstantOrNone) {
    EXPECT_EQ(WriteTotalTimeout({0, 0, 0, 100, 1000}, 5), milliseconds(1500));
    EXPECT_EQ(WriteTotalTimeout({0, 0, 0, 0, 250}, 5), milliseconds(250));
    EXPECT_EQ(WriteTotalTimeout({0, 0, 0, 10, 0}, 5), milliseconds(50));
    EXPECT_EQ(WriteTotalTimeout({0, 0, 0, 0, 0}, 5), std::nullopt);
    EXPECT_EQ(WriteTotalTimeout({0, 0, 0, UINT32_MAX, 1000}, 5), std::nullopt);
    EXPECT_EQ(WriteTotalTimeout({0, 0, 0, 100, UINT32_MAX}, 5), std::nullopt);
}

}  // namespace
}  // namespace lirandol
