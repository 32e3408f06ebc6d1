// SPDX-License-Identifier: GPL-3.0-or-later
// The port watcher: what it tells from the lists it reads, and when it reads them.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/PortWatcher.h"

namespace lirandol {
namespace {

using namespace std::chrono_literals;
using Kind = PortEvent::Kind;
using Strings = std::vector<std::string>;

struct DiffCase {
    Strings before;
    Strings after;
    std::vector<PortEvent> events;
};

TEST(DiffPortLists, TellsWhatVanishedThenWhatAppeared) {
    const std::vector<DiffCase> cases = {
        {{}, {}, {}},
        {{"a"}, {"a"}, {}},
        {{}, {"a", "b"}, {{Kind::Appeared, "a"}, {Kind::Appeared, "b"}}},
        {{"a", "b"}, {"b"}, {{Kind::Disappeared, "a"}}},
        {{"a", "b"}, {"c", "a"}, {{Kind::Disappeared, "b"}, {Kind::Appeared, "c"}}},
        {{"a"}, {"b"}, {{Kind::Disappeared, "a"}, {Kind::Appeared, "b"}}},
    };
    for (const DiffCase& c : cases) {
        EXPECT_EQ(DiffPortLists(c.before, c.after), c.events);
    }
}

// A sign the test gives by hand; every other wait just times out.
class HandSignal final : public PortChangeSignal {
  public:
    Outcome Wait(std::chrono::milliseconds timeout) override {
        waits.push_back(timeout);
        std::lock_guard lock(mutex_);
        if (!pending.empty()) {
            const Outcome outcome = pending.front();
            pending.pop_front();
            return outcome;
        }
        return Outcome::TimedOut;
    }
    void Wake() override {
        std::lock_guard lock(mutex_);
        pending.push_back(Outcome::Woken);
    }

    std::deque<Outcome> pending;
    std::vector<std::chrono::milliseconds> waits;

  private:
    std::mutex mutex_;
};

struct Fixture {
    Fixture() {
        auto owned = std::make_unique<HandSignal>();
        signal = owned.get();
        watcher = std::make_unique<PortWatcher>(std::move(owned), [this] {
            ++reads;
            return list;
        });
    }
    HandSignal* signal;
    Strings list{"ttyS0"};
    int reads = 0;
    std::unique_ptr<PortWatcher> watcher;
};

TEST(PortWatcher, StartsWithThePortsThereAndTellsAChangeAtTheSign) {
    Fixture f;
    EXPECT_EQ(f.watcher->Present(), Strings{"ttyS0"});
    f.list = {"ttyS0", "ttyUSB0"};
    f.signal->pending.push_back(PortChangeSignal::Outcome::Changed);
    EXPECT_EQ(f.watcher->WaitForChanges(1s), (std::vector<PortEvent>{{Kind::Appeared, "ttyUSB0"}}));
    EXPECT_EQ(f.watcher->Present(), (Strings{"ttyS0", "ttyUSB0"}));
}

TEST(PortWatcher, NeverReadsTheListWithoutASign) {
    Fixture f;
    f.list = {"ttyS0", "ttyUSB0"};
    EXPECT_TRUE(f.watcher->WaitForChanges(30ms).empty());
    EXPECT_EQ(f.reads, 1) << "only the read at the start";
}

// udev makes a port's by-id link a moment after the kernel's node: the sign comes before the
// port can be seen under that name, and the later reads find it.
TEST(PortWatcher, ReadsAgainAfterTheSignAndFindsWhatCameLate) {
    Fixture f;
    f.signal->pending.push_back(PortChangeSignal::Outcome::Changed);
    const auto start = std::chrono::steady_clock::now();
    // The first read after the sign finds nothing new; then the link is there.
    std::vector<PortEvent> events;
    int calls = 0;
    while (events.empty() && calls++ < 50) {
        if (f.reads >= 2) {
            f.list = {"ttyS0", "serial/by-id/usb-FTDI"};
        }
        events = f.watcher->WaitForChanges(100ms);
    }
    EXPECT_EQ(events, (std::vector<PortEvent>{{Kind::Appeared, "serial/by-id/usb-FTDI"}}));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 200ms) << "found at the read 0.25 s after the sign";
    EXPECT_LT(waited, 1500ms);
}

// Pulled out and plugged back (or a pseudo-terminal's number given again) between two reads: the
// name is in both lists, but the device behind it is another.
TEST(PortWatcher, ADeviceReplacedUnderTheSameNameIsToldAsGoneAndBack) {
    auto owned = std::make_unique<HandSignal>();
    HandSignal* signal = owned.get();
    Strings list{"ttyS0", "ttyUSB0"};
    std::map<std::string, std::string> inode{{"ttyS0", "1"}, {"ttyUSB0", "7"}};
    PortWatcher watcher(
        std::move(owned), [&] { return list; },
        [&](const std::string& port) { return inode[port]; });
    inode["ttyUSB0"] = "8";
    list = {"ttyS0", "ttyUSB0", "ttyUSB1"};
    signal->pending.push_back(PortChangeSignal::Outcome::Changed);
    EXPECT_EQ(watcher.WaitForChanges(1s), (std::vector<PortEvent>{{Kind::Disappeared, "ttyUSB0"},
                                                                  {Kind::Appeared, "ttyUSB0"},
                                                                  {Kind::Appeared, "ttyUSB1"}}));
    signal->pending.push_back(PortChangeSignal::Outcome::Changed);
    EXPECT_TRUE(watcher.WaitForChanges(300ms).empty()) << "the same device is no change";
}

TEST(PortWatcher, AWakeEndsTheWaitWithNoChange) {
    Fixture f;
    f.list = {};
    f.watcher->Wake();
    EXPECT_TRUE(f.watcher->WaitForChanges(10s).empty());
    EXPECT_EQ(f.watcher->Present(), Strings{"ttyS0"}) << "no read on a wake";
}

}  // namespace
}  // namespace lirandol
