// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <stdexcept>

#include "protocol/DeviceFrame.h"

namespace lirandol {
namespace {

// Each case pairs a ten-character text with the five bytes it must decode to, in the order the
// text lists them.
struct TextCase {
    const char* text;
    DeviceFrame frame;
};

TEST(FrameText, DecodesEachPairAsOneByteInOrder) {
    const TextCase cases[] = {
        {"890102038F", {{0x89, 0x01, 0x02, 0x03, 0x8F}}},
        {"82545581AC", {{0x82, 0x54, 0x55, 0x81, 0xAC}}},
        {"820055D2A9", {{0x82, 0x00, 0x55, 0xD2, 0xA9}}},
        {"FF00ff0a0B", {{0xFF, 0x00, 0xFF, 0x0A, 0x0B}}},  // hex digits in either case
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(DecodeFrameText(c.text), c.frame) << c.text;
    }
}

// Each case must throw invalid_argument: an empty text, nine digits, eleven digits, a letter that
// is not hex, and an embedded space.
TEST(FrameText, RefusesTextsThatAreNotTenHexDigits) {
    for (const char* text : {"", "890102038", "890102038F0", "89010203G8", "8901 2038F"}) {
        EXPECT_THROW(DecodeFrameText(text), std::invalid_argument) << '"' << text << '"';
    }
}

// DecodeFrameText takes lower-case digits, but IsFrameText takes only the upper-case form, so a
// text ending in 'f' fails here even though it would decode.
TEST(FrameText, StoredFormIsUpperCaseOnly) {
    EXPECT_TRUE(IsFrameText("890102038F"));
    EXPECT_FALSE(IsFrameText("890102038f"));
    EXPECT_FALSE(IsFrameText("890102038"));
}

}  // namespace
}  // namespace lirandol
