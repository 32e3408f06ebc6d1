// SPDX-License-Identifier: GPL-3.0-or-later
// The station behind the bench window, against a virtual acceptor plugged into a device folder
// of the test's own, in real time: "Стоп" lets a run under way end, a second one interrupts it,
// and each attempt is in the journal; a journal that cannot be written starts nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>

#include "link/linux/DeviceDirectoryWatch.h"
#include "sim/VirtualAcceptor.h"
#include "tests/support/TestFolder.h"
#include "ui/bench/BenchSession.h"

namespace lirandol {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class BenchSessionTest : public ::testing::Test {
  protected:
    void SetUp() override { dev_ = test::MakeTestFolder("lirandol-bench"); }
    void TearDown() override {
        session_.reset();
        fs::remove_all(dev_);
    }

    void Start(const BenchOptions& options,
               std::function<std::string(const std::string&)> adapterOf = {}) {
        BenchSetup setup;
        setup.watch = [this] {
            return WatchDeviceDirectory(dev_, [] { return std::vector<std::string>{"ttyUSB0"}; });
        };
        setup.deviceOf = [this](const std::string&) { return acceptor_.DevicePath(); };
        setup.adapterOf = adapterOf ? std::move(adapterOf) : [](const std::string&) {
            return std::string("Тестовый адаптер");
        };
        session_ = std::make_unique<BenchSession>(
            options,
            [this] {
                std::lock_guard lock(mutex_);
                woken_ = true;
                wake_.notify_all();
            },
            setup);
    }

    // Takes the session's updates, as the window does when woken, until `done` holds.
    bool UpdateUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            session_->Update();
            if (done()) {
                return true;
            }
            std::unique_lock lock(mutex_);
            if (!wake_.wait_until(lock, deadline, [this] { return woken_; })) {
                return false;
            }
            woken_ = false;
        }
    }
    const BenchRow* Row() const {
        const auto& rows = session_->Rows().Rows();
        return rows.empty() ? nullptr : &rows.front();
    }
    bool Running(int frames) const {
        return Row() != nullptr && Row()->state == RowState::Programming && Row()->frames >= frames;
    }
    std::string JournalText() const {
        std::ifstream file(dev_ / "journal.csv");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    fs::path dev_;
    VirtualAcceptor acceptor_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
    std::unique_ptr<BenchSession> session_;
};

TEST_F(BenchSessionTest, AStopLetsTheRunUnderWayEndAndStartsNoOther) {
    fs::create_symlink(acceptor_.DevicePath(), dev_ / "ttyUSB0");
    Start({{}, false, (dev_ / "journal.csv").string(), std::nullopt});
    ASSERT_TRUE(UpdateUntil([this] { return Running(10); }));
    EXPECT_EQ(session_->StatusText(), "");
    session_->Stop();
    EXPECT_EQ(session_->StatusText(),
              "Новые не начинаются, идущие заканчиваются (ещё «Стоп» — прервать)");
    ASSERT_TRUE(UpdateUntil([this] { return session_->Ended(); }));
    EXPECT_EQ(session_->StatusText(), "Стенд остановлен");
    EXPECT_EQ(Row()->adapter, "Тестовый адаптер");  // looked up beside the station, not on it
    EXPECT_EQ(StateText(*Row()), "прошит");
    EXPECT_EQ(FramesText(*Row()), "187");
    EXPECT_EQ(session_->Counts().programmed, 1);
    EXPECT_TRUE(acceptor_.Report().MatchesImage());
    EXPECT_NE(JournalText().find(",прошит,187,"), std::string::npos) << JournalText();
    EXPECT_EQ(session_->Notice(), "");
}

TEST_F(BenchSessionTest, ASecondStopInterruptsTheRunBetweenTwoFrames) {
    fs::create_symlink(acceptor_.DevicePath(), dev_ / "ttyUSB0");
    Start({{}, false, (dev_ / "journal.csv").string(), std::nullopt});
    ASSERT_TRUE(UpdateUntil([this] { return Running(10); }));
    session_->Stop();
    session_->Stop();
    ASSERT_TRUE(UpdateUntil([this] { return session_->Ended(); }));
    EXPECT_EQ(StateText(*Row()).rfind("ошибка: Прошивка прервана: записано ", 0), 0U)
        << StateText(*Row());
    EXPECT_EQ(session_->Counts().failed, 1);
    EXPECT_NE(JournalText().find("Прошивка прервана"), std::string::npos) << JournalText();
}

TEST_F(BenchSessionTest, AJournalThatCannotBeWrittenIsShownAndNoPortIsTouched) {
    fs::create_symlink(acceptor_.DevicePath(), dev_ / "ttyUSB0");
    Start({{}, false, (dev_ / "no-such-folder" / "journal.csv").string(), std::nullopt});
    EXPECT_TRUE(session_->Ended());
    EXPECT_NE(session_->Notice(), "");
    session_->Update();
    EXPECT_TRUE(session_->Rows().Rows().empty());
    EXPECT_EQ(acceptor_.Report().opens, 0);
}

// The journal's folder replaced by a file while a run is under way (a stick pulled out, a folder
// tidied away): the run ends, its record cannot be written, the window is told why and the bench
// starts no more work, so that no acceptor is programmed without its record.
TEST_F(BenchSessionTest, AJournalThatCannotBeWrittenMidRunIsShownAndStopsNewWork) {
    fs::create_symlink(acceptor_.DevicePath(), dev_ / "ttyUSB0");
    const fs::path folder = dev_ / "records";
    fs::create_directory(folder);
    Start({{}, false, (folder / "journal.csv").string(), std::nullopt});
    ASSERT_TRUE(UpdateUntil([this] { return Running(10); }));
    fs::remove_all(folder);
    { std::ofstream(folder) << "not a folder"; }
    ASSERT_TRUE(UpdateUntil([this] { return session_->Ended(); }));
    EXPECT_NE(session_->Notice().find("journal.csv"), std::string::npos) << session_->Notice();
    EXPECT_EQ(StateText(*Row()), "прошит");
    EXPECT_EQ(session_->StatusText(), "Стенд остановлен");
    EXPECT_EQ(session_->Counts().programmed, 1);
    EXPECT_EQ(acceptor_.Report().opens, 2) << "a probe and the run, and nothing after them";
}

// Asking the system what an adapter is can take seconds; meanwhile the station goes on: the
// acceptor is probed and programmed while its adapter's words are still being looked up, and the
// row names the adapter once they come.
TEST_F(BenchSessionTest, AnAdapterSlowToLookUpHoldsNoWorkBack) {
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    fs::create_symlink(acceptor_.DevicePath(), dev_ / "ttyUSB0");
    Start({{}, false, (dev_ / "journal.csv").string(), std::nullopt}, [&](const std::string&) {
        std::unique_lock lock(gate);
        opened.wait(lock, [&] { return open; });
        return std::string("Медленный адаптер");
    });
    ASSERT_TRUE(UpdateUntil([this] { return Running(10); }));
    EXPECT_EQ(Row()->adapter, "");
    {
        std::lock_guard lock(gate);
        open = true;
    }
    opened.notify_all();
    session_->Stop();
    ASSERT_TRUE(UpdateUntil([this] { return session_->Ended(); }));
    EXPECT_EQ(Row()->adapter, "Медленный адаптер");
    EXPECT_EQ(StateText(*Row()), "прошит");
}

}  // namespace
}  // namespace lirandol
