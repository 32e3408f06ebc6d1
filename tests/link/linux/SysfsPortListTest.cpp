// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "link/ComPortList.h"
#include "link/EComPort.h"
#include "link/linux/SysfsPortList.h"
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

// In a child with a private mount namespace: `fakeClass` bound over /sys/class/tty, then
// GetComPortList on a list that holds a stale entry. The list, one name a line, or nullopt when
// no namespace could be made.
std::optional<std::string> ListedInPlaceOfSysClassTty(const fs::path& fakeClass) {
    int out[2];
    if (::pipe(out) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        const bool isolated =
            ::unshare(CLONE_NEWNS) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
        if (!isolated || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(fakeClass.c_str(), "/sys/class/tty", nullptr, MS_BIND, nullptr) != 0) {
            ::_exit(2);
        }
        std::vector<std::string> list{"stale entry"};
        GetComPortList(list);
        std::string text;
        for (const std::string& name : list) {
            text += name + "\n";
        }
        const bool written =
            ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
        return std::nullopt;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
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
        EXPECT_EQ(e.Kind(), ComError::Registry);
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
    const std::optional<std::string> listed = ListedInPlaceOfSysClassTty(TtyClass());
    if (!listed) {
        GTEST_SKIP() << "no mount namespace may be made here (needs root or user namespaces)";
    }
    EXPECT_EQ(*listed, "ttyS0\nttyUSB1\n");
}

}  // namespace
}  // namespace lirandol
