// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux port watch on a device directory of the test's own: names made, removed and renamed
// there are told within a second, and waiting costs no CPU time (nothing is polled).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/linux/DeviceDirectoryWatch.h"
#include "tests/link/linux/LinuxTestSupport.h"
#include "tests/support/TestFolder.h"

namespace lirandol {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = PortEvent::Kind;
using Strings = std::vector<std::string>;

class DeviceDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        dev_ = test::MakeTestFolder("lirandol-dev");
        fs::create_directories(dev_ / "serial" / "by-id");
    }
    void TearDown() override { fs::remove_all(dev_); }

    void Make(const std::string& name) { std::ofstream(dev_ / name) << ""; }

    std::unique_ptr<PortWatcher> Watch() {
        return WatchDeviceDirectory(dev_, [this] {
            std::lock_guard lock(mutex_);
            return candidates_;
        });
    }
    void SetCandidates(Strings names) {
        std::lock_guard lock(mutex_);
        candidates_ = std::move(names);
    }

    // The events within `patience`, and how long until the first came.
    static std::vector<PortEvent> Next(PortWatcher& watcher,
                                       std::chrono::milliseconds patience = 1000ms) {
        return watcher.WaitForChanges(patience);
    }

    fs::path dev_;
    std::mutex mutex_;
    Strings candidates_{"ttyS0", "ttyUSB0", "serial/by-id/usb-FTDI_A12345", "pts/7"};
};

TEST_F(DeviceDirectory, APortsDeviceFileMadeAndRemovedIsToldWithinASecond) {
    Make("ttyS0");
    Make("null");
    auto watcher = Watch();
    EXPECT_EQ(watcher->Present(), Strings{"ttyS0"});

    const auto plugged = test::Clock::now();
    Make("ttyUSB0");
    EXPECT_EQ(Next(*watcher), (std::vector<PortEvent>{{Kind::Appeared, "ttyUSB0"}}));
    EXPECT_LT(test::Clock::now() - plugged, 1s);

    const auto pulled = test::Clock::now();
    fs::remove(dev_ / "ttyUSB0");
    EXPECT_EQ(Next(*watcher), (std::vector<PortEvent>{{Kind::Disappeared, "ttyUSB0"}}));
    EXPECT_LT(test::Clock::now() - pulled, 1s);
}

// The kernel makes a new node when an adapter comes back: pulled out and plugged back quicker
// than the list is read again, it is still told as gone and back.
TEST_F(DeviceDirectory, ANodeMadeAgainUnderTheSameNameIsToldAsGoneAndBack) {
    Make("ttyUSB0");
    auto watcher = Watch();
    Make("ttyUSB0.new");
    fs::rename(dev_ / "ttyUSB0.new", dev_ / "ttyUSB0");  // in one step: never absent
    EXPECT_EQ(Next(*watcher), (std::vector<PortEvent>{{Kind::Disappeared, "ttyUSB0"},
                                                      {Kind::Appeared, "ttyUSB0"}}));
}

TEST_F(DeviceDirectory, NamesThatAreNoPortOfTheListAreNotTold) {
    auto watcher = Watch();
    Make("null");
    Make("ttyACM9");  // not among the candidates (not a port sysfs lists, not one of --ports)
    EXPECT_TRUE(Next(*watcher, 1500ms).empty());
}

TEST_F(DeviceDirectory, ANameRenamedIntoPlaceAndALinkInAFolderBelowAreTold) {
    auto watcher = Watch();
    Make(".tmp-node");
    fs::rename(dev_ / ".tmp-node", dev_ / "ttyUSB0");
    EXPECT_EQ(Next(*watcher), (std::vector<PortEvent>{{Kind::Appeared, "ttyUSB0"}}));
    fs::create_symlink("../../ttyUSB0", dev_ / "serial" / "by-id" / "usb-FTDI_A12345");
    EXPECT_EQ(Next(*watcher),
              (std::vector<PortEvent>{{Kind::Appeared, "serial/by-id/usb-FTDI_A12345"}}));
    // Pulled out: the node goes and udev removes the link after it; both are told.
    fs::remove(dev_ / "ttyUSB0");
    std::vector<PortEvent> gone = Next(*watcher);
    fs::remove(dev_ / "serial" / "by-id" / "usb-FTDI_A12345");
    EXPECT_EQ(gone, (std::vector<PortEvent>{{Kind::Disappeared, "ttyUSB0"},
                                            {Kind::Disappeared, "serial/by-id/usb-FTDI_A12345"}}))
        << "a dangling link is no port";
}

TEST_F(DeviceDirectory, APortOfTheListThatSysfsNamesLateIsFoundByTheLaterReads) {
    SetCandidates({});
    auto watcher = Watch();
    Make("ttyUSB0");  // the node first; the port list names it a little later
    std::thread later([this] {
        std::this_thread::sleep_for(100ms);
        SetCandidates({"ttyUSB0"});
    });
    std::vector<PortEvent> events;
    const auto start = test::Clock::now();
    while (events.empty() && test::Clock::now() - start < 2s) {
        events = Next(*watcher, 200ms);
    }
    later.join();
    EXPECT_EQ(events, (std::vector<PortEvent>{{Kind::Appeared, "ttyUSB0"}}));
}

TEST_F(DeviceDirectory, WaitingUsesNoCpuAndAWakeEndsItAtOnce) {
    auto watcher = Watch();
    const auto cpu = test::ThreadCpuTime();
    EXPECT_TRUE(Next(*watcher, 1000ms).empty());
    EXPECT_LT(test::ThreadCpuTime() - cpu, 50ms) << "a second's wait must not spin";

    std::thread waker([&watcher] {
        std::this_thread::sleep_for(100ms);
        watcher->Wake();
    });
    const auto start = test::Clock::now();
    EXPECT_TRUE(Next(*watcher, 10000ms).empty());
    EXPECT_LT(test::Clock::now() - start, test::kPatience);
    waker.join();
}

}  // namespace
}  // namespace lirandol
