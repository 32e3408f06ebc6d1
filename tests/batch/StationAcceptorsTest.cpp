// SPDX-License-Identifier: GPL-3.0-or-later
// Station mode against virtual acceptors plugged in and pulled out of a device directory of the
// test's own (each "adapter" a link there to an acceptor's pseudo-terminal), with the real watch,
// the real probes and runs, in real time: acceptors that answer, vanish mid-run, stay silent.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "batch/StationLoop.h"
#include "batch/StationWork.h"
#include "link/linux/DeviceDirectoryWatch.h"
#include "sim/VirtualAcceptor.h"
#include "tests/batch/StationRecorder.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TestFolder.h"

namespace lirandol {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = StationEvent::Kind;

class StationBench : public ::testing::Test {
  protected:
    void SetUp() override {
        dev_ = test::MakeTestFolder("lirandol-station");
        watcher_ = WatchDeviceDirectory(dev_, [] {
            return std::vector<std::string>{"ttyUSB0", "ttyUSB1"};
        });
    }
    // A station left running by a failed check is stopped and waited for, never left behind.
    void TearDown() override {
        control_.RequestStop();
        if (station_.valid()) {
            station_.wait();
        }
        fs::remove_all(dev_);
    }

    // Plugs in a new acceptor as `port`, set up by `prepare` before the station can see it.
    VirtualAcceptor& Plug(const std::string& port,
                          const std::function<void(VirtualAcceptor&)>& prepare = {}) {
        auto acceptor = std::make_unique<VirtualAcceptor>();
        VirtualAcceptor& plugged = *acceptor;
        if (prepare) {
            prepare(plugged);
        }
        {
            std::lock_guard lock(mutex_);
            ptsOf_[port] = acceptor->PortName();
            acceptors_.push_back(std::move(acceptor));
        }
        fs::create_symlink(plugged.DevicePath(), dev_ / port);
        return plugged;
    }
    void Pull(const std::string& port) { fs::remove(dev_ / port); }

    std::future<StationCounts>& Run(std::optional<int> count) {
        // The station names ports as the user sees them; the batch workers open the acceptor
        // behind each.
        const StationWork batch = BatchStationWork();
        work_ = {[this, batch](const std::string& port) { return batch.probe(Pts(port)); },
                 [this, batch](const std::string& port) { return batch.program(Pts(port)); }};
        station_ = std::async(std::launch::async, [this, count] {
            return RunStation(
                *watcher_, work_,
                [this](const StationEvent& event, const StationCounts& counts) {
                    recorder_(event, counts);
                },
                control_, count);
        });
        return station_;
    }

    bool WaitFor(Kind kind, const std::string& port, int times = 1) {
        return recorder_.WaitFor(kind, port, times);
    }
    std::vector<StationEvent> Events() const { return recorder_.Events(); }

    StationControl control_;
    std::future<StationCounts> station_;

  private:
    std::string Pts(const std::string& port) {
        std::lock_guard lock(mutex_);
        return ptsOf_.at(port);
    }

    fs::path dev_;
    std::unique_ptr<PortWatcher> watcher_;
    StationWork work_;
    std::mutex mutex_;  // guards ptsOf_ and acceptors_
    std::map<std::string, std::string> ptsOf_;
    std::vector<std::unique_ptr<VirtualAcceptor>> acceptors_;
    // Generous: a run takes about 7 s, and longer on a machine under load.
    StationRecorder recorder_{40s};
};

bool IsImageOnly(const VirtualAcceptor& acceptor) {
    const AcceptorReport report = acceptor.Report();
    return report.received == test::ImageBytes() && report.MatchesImage();
}

TEST_F(StationBench, PlugPullPlugWithACountOfTwoProgramsTwiceEachTheExactImage) {
    auto& station = Run(2);
    VirtualAcceptor& first = Plug("ttyUSB0");
    ASSERT_TRUE(WaitFor(Kind::Programmed, "ttyUSB0"));
    Pull("ttyUSB0");
    ASSERT_TRUE(WaitFor(Kind::Unplugged, "ttyUSB0"));
    VirtualAcceptor& second = Plug("ttyUSB0");
    ASSERT_EQ(station.wait_for(40s), std::future_status::ready);
    EXPECT_EQ(station.get().programmed, 2);
    EXPECT_TRUE(IsImageOnly(first));
    EXPECT_TRUE(IsImageOnly(second));
}

TEST_F(StationBench, OneThatVanishesMidRunFailsAndTheNextIsProgrammed) {
    auto& station = Run(1);
    Plug("ttyUSB0", [](VirtualAcceptor& a) { a.VanishAfterFrames(60); });
    ASSERT_TRUE(WaitFor(Kind::Failed, "ttyUSB0"));
    Pull("ttyUSB0");
    ASSERT_TRUE(WaitFor(Kind::Unplugged, "ttyUSB0"));
    VirtualAcceptor& good = Plug("ttyUSB0");
    ASSERT_EQ(station.wait_for(40s), std::future_status::ready);
    EXPECT_EQ(station.get().programmed, 1);
    EXPECT_TRUE(IsImageOnly(good));
    for (const StationEvent& event : Events()) {
        if (event.kind == Kind::Failed) {
            EXPECT_TRUE(event.alarm);
            EXPECT_TRUE(event.failure);
            EXPECT_TRUE(event.ranRun);
        }
    }
}

TEST_F(StationBench, ASilentOneIsProbedOnceAndAnotherBesideItProgrammed) {
    auto& station = Run(1);
    VirtualAcceptor& silent = Plug("ttyUSB0", [](VirtualAcceptor& a) { a.StaySilent(); });
    VirtualAcceptor& good = Plug("ttyUSB1");
    ASSERT_TRUE(WaitFor(Kind::Silent, "ttyUSB0"));
    ASSERT_EQ(station.wait_for(40s), std::future_status::ready);
    EXPECT_EQ(station.get().programmed, 1);
    EXPECT_TRUE(IsImageOnly(good));
    EXPECT_EQ(silent.Report().opens, 1) << "probed once, never programmed";
    EXPECT_TRUE(silent.Report().received.empty());
}

}  // namespace
}  // namespace lirandol
