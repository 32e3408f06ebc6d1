// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/ComPortList.h"
#include "link/EComPort.h"
#include "link/linux/SysfsPortList.h"
#include "tests/link/linux/PrivateMounts.h"
#include "tests/support/TestFolder.h"

namespace lirandol {
namespace {

namespace fs = std::filesystem;

// A directory laid out like /sys/class/tty, removed with the fixture.
class FakeTtyClass : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = test::MakeTestFolder("lirandol-tty");
        fs::create_directories(root_ / "class" / "tty");
        fs::create_directories(root_ / "devices" / "hardware");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path TtyClass() const { return root_ / "class" / "tty"; }

    // An entry; with hardware behind it when `withDevice`, and a `type` file when given.
    void AddTty(const std::string& name, bool withDevice, const std::string& type = {}) {
        const fs::path entry = TtyClass() / name;
        fs::create_directories(entry);
        if (withDevice) {
            fs::create_directory_symlink(root_ / "devices" / "hardware", entry / "device");
        }
        if (!type.empty()) {
            std::ofstream(entry / "type") << type << "\n";
        }
    }

  private:
    fs::path root_;
};

// In a child with mounts of its own: `fakeClass` bound over /sys/class/tty, then GetComPortList
// on a list that holds a stale entry. The list, one name a line; or, in `skipped`, why no such
// child could be made.
std::string ListedInPlaceOfSysClassTty(const fs::path& fakeClass, std::string& skipped) {
    test::MountsChild child = test::StartWithMountsOfItsOwn([&fakeClass](int out, int) {
        if (::mount(fakeClass.c_str(), "/sys/class/tty", nullptr, MS_BIND, nullptr) != 0) {
            const std::string cause =
                std::string("/sys/class/tty cannot be bound over: ") + std::strerror(errno);
            return ::write(out, cause.data(), cause.size()) == static_cast<ssize_t>(cause.size())
                       ? 2
                       : 1;
        }
        std::vector<std::string> list{"stale entry"};
        GetComPortList(list);
        std::string text;
        for (const std::string& name : list) {
            text += name + "\n";
        }
        return ::write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
    });
    if (child.pid < 0) {
        skipped = "no pipe or child process to be had";
        return {};
    }
    std::string text = test::ReadFromChild(child.fromChild);
    const int status = test::EndChild(child);
    if (status == 2) {
        skipped = std::move(text);
        return {};
    }
    EXPECT_EQ(status, 0) << "child status";
    return text;
}

TEST_F(FakeTtyClass, ListsThePortsWithHardwareSorted) {
    AddTty("ttyUSB0", true);
    AddTty("ttyS3", true, "0");  // legacy line, no UART behind it
    AddTty("ttyS0", true, "4");  // a 16550A
    AddTty("ttyS10", true, "4");
    AddTty("ttyACM0", true);
    AddTty("tty1", false);  // a virtual console
    AddTty("console", false);
    AddTty("ptmx", false);
    AddTty("ttyGS!0", true);  // a device node below /dev/ttyGS/
    const std::vector<std::string> expected{"ttyACM0", "ttyGS/0", "ttyS0", "ttyS10", "ttyUSB0"};
    EXPECT_EQ(ListSysfsSerialPorts(TtyClass()), expected);
}

TEST_F(FakeTtyClass, AnEmptyClassIsAnEmptyList) {
    AddTty("tty1", false);
    EXPECT_TRUE(ListSysfsSerialPorts(TtyClass()).empty());
}

TEST_F(FakeTtyClass, AnUnreadableClassIsARegistryError) {
    try {
        ListSysfsSerialPorts(TtyClass() / "missing");
        FAIL() << "no error";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.FailedStep(), ComError::Registry);
        EXPECT_STREQ(e.what(), "Ошибка обращения к системному реестру");
        EXPECT_EQ(e.OsError(), ENOENT);
    }
}

// GetComPortList reads this machine's /sys/class/tty. A child process in a mount namespace of
// its own puts the fake tree in that place and reports what GetComPortList listed; the host's
// /sys is left alone.
TEST_F(FakeTtyClass, GetComPortListReplacesTheListWithThePortsInSysClassTty) {
    AddTty("ttyUSB1", true);
    AddTty("ttyS0", true, "4");
    AddTty("ttyS1", true, "0");
    AddTty("tty0", false);
    std::string skipped;
    const std::string listed = ListedInPlaceOfSysClassTty(TtyClass(), skipped);
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
    EXPECT_EQ(listed, "ttyS0\nttyUSB1\n");
}

}  // namespace
}  // namespace lirandol
