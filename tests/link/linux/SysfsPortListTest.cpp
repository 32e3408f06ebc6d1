#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/ComPortList.h"
#include "link/EComPort.h"
#include "link/linux/SysfsPortList.h"

namespace lirandol {
namespace {

namespace fs = std::filesystem;

// A directory laid out like /sys/class/tty, removed with the fixture.
class FakeTtyClass : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("lirandol-tty-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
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

TEST(GetComPortList, ReplacesTheListWithThisMachinesPortsSorted) {
    std::vector<std::string> list{"stale entry"};
    GetComPortList(list);
    EXPECT_EQ(list, ListSysfsSerialPorts("/sys/class/tty"));
}

}  // namespace
}  // namespace lirandol
