#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "link/linux/DevicePath.h"

namespace lirandol {
namespace {

struct PathCase {
    std::string name;
    std::optional<std::string> path;
};

TEST(DevicePathForPort, NamesAFileUnderDevOrNothing) {
    using namespace std::string_literals;
    const PathCase cases[] = {
        {"ttyUSB0", "/dev/ttyUSB0"},
        {"ttyACM0", "/dev/ttyACM0"},
        {"ttyS0", "/dev/ttyS0"},
        {"pts/3", "/dev/pts/3"},
        {"serial/by-id/usb-FTDI_FT232R-if00-port0", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},  // the same port as its short form
        {"/dev/pts/3", "/dev/pts/3"},
        {"..ttyS0", "/dev/..ttyS0"},  // dots inside a name are just a name
        {"", std::nullopt},
        {"/dev/", std::nullopt},
        {"/dev", std::nullopt},
        {"..", std::nullopt},
        {"../etc/passwd", std::nullopt},
        {"pts/../../etc/passwd", std::nullopt},
        {"pts/..", std::nullopt},
        {"/dev/../etc/passwd", std::nullopt},
        {"./ttyS0", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"/devices/ttyS0", std::nullopt},
        {"//dev/ttyS0", std::nullopt},
        {"/dev//ttyS0", std::nullopt},
        {"pts//3", std::nullopt},
        {"pts/3/", std::nullopt},
        {"tty\0S0"s, std::nullopt},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(DevicePathForPort(c.name), c.path) << "name: " << c.name;
    }
}

}  // namespace
}  // namespace lirandol
