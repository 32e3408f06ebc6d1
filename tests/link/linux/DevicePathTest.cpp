// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "link/linux/DevicePath.h"
#include "tests/support/TestFolder.h"

namespace lirandol {
namespace {

// Pairs the name handed in with the path expected back; std::nullopt means the name must be
// refused.
struct PathCase {
    std::string name;
    std::optional<std::string> path;
};

// A relative name is placed under /dev and an absolute one already under /dev is kept as given.
// Any name with an empty, "." or ".." component, a doubled or trailing slash, an embedded NUL, or
// a prefix that only starts like /dev gives nothing. For example "pts/3" becomes "/dev/pts/3",
// while "pts//3" and "pts/.." are refused.
TEST(DevicePathForPort, NamesAFileUnderDevOrNothing) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL inside "tty\0S0"s; a plain literal would stop at "tty" and test
    // another name.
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
    // The name is streamed into the failure message so a failing row can be told apart from the
    // others.
    for (const PathCase& c : cases) {
        EXPECT_EQ(DevicePathForPort(c.name), c.path) << "name: " << c.name;
    }
}

// A /dev of the test's own, with a stable-link tree in it and a file outside it.
class FakeDev : public ::testing::Test {
  protected:
    // Builds root/dev with serial/by-id, serial/by-path and pts, next to root/devices and
    // root/outside. Links can then point out of the fake /dev upward to the root, or into a
    // sibling whose name merely begins with "dev".
    void SetUp() override {
        root_ = test::MakeTestFolder("lirandol-dev");
        std::filesystem::create_directories(Dev() / "serial" / "by-id");
        std::filesystem::create_directories(Dev() / "serial" / "by-path");
        std::filesystem::create_directories(Dev() / "pts");
        std::filesystem::create_directories(root_ / "devices");
        // Empty regular files give the links real targets to reach.
        std::ofstream(Dev() / "ttyUSB0") << "";
        std::ofstream(Dev() / "pts" / "3") << "";
        std::ofstream(root_ / "outside") << "";
        std::ofstream(root_ / "devices" / "ttyS0") << "";
    }
    // std::filesystem::remove_all deletes the links themselves and does not follow them.
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::filesystem::path Dev() const { return root_ / "dev"; }
    std::string Outside() const { return (root_ / "outside").string(); }
    // Stores `to` verbatim in a link at Dev()/at, so a relative target is resolved from the link's
    // own directory. For example, at "serial/by-id/x" the target "../../ttyUSB0" lands on
    // dev/ttyUSB0. Returns the link's full path.
    std::string Link(const std::string& at, const std::string& to) const {
        std::filesystem::create_symlink(to, Dev() / at);
        return (Dev() / at).string();
    }

  private:
    std::filesystem::path root_;
};

TEST_F(FakeDev, StableLinksLeadToThePortAndNothingLeadsOut) {
    const std::string device = (Dev() / "ttyUSB0").string();
    const std::string byId =
        Link("serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0", "../../ttyUSB0");
    const std::string byPath =
        Link("serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", "../../ttyUSB0");
    // Points at byId by its absolute path, so resolving it takes two hops before reaching ttyUSB0.
    const std::string chained = Link("serial/by-id/chained", byId);
    const std::string out = Link("serial/by-id/escape", Outside());
    // Three levels up from dev/serial/by-id is the root, so this reaches root/outside.
    const std::string outRelative = Link("serial/by-id/escape-up", "../../../outside");
    const std::string lookalike = Link("lookalike", "../devices/ttyS0");  // "/devices" is no "/dev"
    // "." resolves to the dev directory itself, which is the root and not a file under it.
    const std::string toDev = Link("self", ".");
    // A link to itself cannot resolve.
    const std::string loop = Link("loop", "loop");
    const std::string absent = (Dev() / "ttyUSB9").string();
    const PathCase cases[] = {
        {device, device},
        {(Dev() / "pts" / "3").string(), (Dev() / "pts" / "3").string()},
        {byId, device},
        {byPath, device},
        {chained, device},
        {out, std::nullopt},
        {outRelative, std::nullopt},
        {lookalike, std::nullopt},
        {toDev, std::nullopt},
        {loop, loop},      // not followed: opening it says why
        {absent, absent},  // likewise
    };
    for (const PathCase& c : cases) {
        // The fake dev is passed as the root in place of the real /dev.
        EXPECT_EQ(ResolveInsideDev(c.name, Dev()), c.path) << c.name;
    }
}

}  // namespace
}  // namespace lirandol
