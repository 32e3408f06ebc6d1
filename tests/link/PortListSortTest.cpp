// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "link/ComPortList.h"

namespace lirandol::test {
namespace {

using ::testing::ElementsAre;

// The order compares text, not port numbers, so COM10 comes before COM2: at the fourth character
// '1' sorts before '2'.
TEST(SortPortNames, ComparesTextIgnoringCase) {
    std::vector<std::string> names = {"COM3", "COM1", "COM2", "COM10"};
    SortPortNames(names);
    EXPECT_THAT(names, ElementsAre("COM1", "COM10", "COM2", "COM3"));

    // Names of both systems mixed: the expected order is that of comparing them with case folded,
    // so com4 falls straight after COM3.
    names = {"ttyUSB0", "com4", "ttyACM0", "COM3", "pts/3"};
    SortPortNames(names);
    EXPECT_THAT(names, ElementsAre("COM3", "com4", "pts/3", "ttyACM0", "ttyUSB0"));
}

}  // namespace
}  // namespace lirandol::test
