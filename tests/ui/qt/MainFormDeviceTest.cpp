// SPDX-License-Identifier: GPL-3.0-or-later
// What only the Qt main window shows against virtual acceptors, in real time: what it shows each
// time it lets its messages run in the middle of a search or a run, and the session's end (a
// signal) cutting a run or a search short. What the Win32 window shares with it is the window
// contract's (QtWindowDriver.cpp).
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/CoinDataFrames.h"
#include "sim/VirtualAcceptor.h"
#include "tests/support/ChildProcess.h"
#include "tests/ui/qt/QtPrinting.h"
#include "tests/ui/qt/QtWindowDriver.h"
#include "ui/qt/MainUnit.h"
#include "ui/qt/SessionEnd.h"

namespace lirandol {
namespace {

using namespace std::chrono_literals;

// What the window showed at one moment.
struct Snapshot {
    std::string label;
    bool findEnabled;
    bool progEnabled;
    bool exitEnabled;

    bool operator==(const Snapshot&) const = default;
};

class MainFormDeviceTest : public testing::Test {
  protected:
    MainFormDeviceTest() {
        // Fires each time the window lets its messages run, in the middle of a search or a run.
        QObject::connect(&sampler, &QTimer::timeout, [this] {
            const Snapshot now = Now();
            if (during.empty() || !(during.back() == now)) {
                during.push_back(now);
            }
        });
        sampler.start(0);
    }

    Snapshot Now() const {
        return {form.PortLabelText(), form.FindPortButton->isEnabled(),
                form.ProgButton->isEnabled(), form.ExitButton->isEnabled()};
    }

    void SearchOver(std::vector<std::string> ports) {
        window.SetPortList([ports](std::vector<std::string>& list) { list = ports; });
        during.clear();
        QTest::mouseClick(form.FindPortButton, Qt::LeftButton);
    }

    SessionEnd sessionEnd;  // what the program's signal watching sets
    test::QtWindowDriver window{&sessionEnd.Token()};
    TMainForm& form = window.form;
    VirtualAcceptor& acceptor = window.acceptor;
    VirtualAcceptor& silent = window.silent;
    std::vector<Snapshot> during;
    QTimer sampler;
};

TEST_F(MainFormDeviceTest, WhileASearchRunsTheLabelNamesEachPortInTurnAndOnlyExitIsEnabled) {
    SearchOver({silent.PortName(), acceptor.PortName()});
    const std::string found = acceptor.PortName();
    // Neither a second search nor a run can start while the search runs.
    const std::vector<Snapshot> expected = {
        {silent.PortName(), false, false, true},
        {found, false, false, true},
    };
    EXPECT_EQ(during, expected);
    EXPECT_EQ(Now(), (Snapshot{found + "...Ok", true, true, true}));
    EXPECT_TRUE(acceptor.WaitFor([](const AcceptorReport& r) { return r.closes == 1; }, 3000ms));
    EXPECT_EQ(acceptor.Report().opens, 1);
}

TEST_F(MainFormDeviceTest, ASearchAfterASuccessDisablesTheRunWhileItRuns) {
    SearchOver({acceptor.PortName()});
    ASSERT_TRUE(form.ProgButton->isEnabled());

    acceptor.StaySilent();
    SearchOver({acceptor.PortName()});
    EXPECT_EQ(during, (std::vector<Snapshot>{{acceptor.PortName(), false, false, true}}));
    EXPECT_EQ(Now(), (Snapshot{"Не найден", true, false, true}));
}

TEST_F(MainFormDeviceTest, ARunMovesTheBarThroughEveryFrameAndLetsMessagesRunOnceAtItsEnd) {
    SearchOver({acceptor.PortName()});
    ASSERT_TRUE(form.ProgButton->isEnabled());

    // The bar keeps what it showed until the first frame sets position 0.
    form.ProgressBar->setValue(50);
    std::vector<int> positions;
    QObject::connect(form.ProgressBar, &QProgressBar::valueChanged,
                     [&positions](int value) { positions.push_back(value); });
    during.clear();
    QTest::mouseClick(form.ProgButton, Qt::LeftButton);

    const std::string label = acceptor.PortName() + "...Ok";
    // The run lets messages run once, after the last frame.
    EXPECT_EQ(during, (std::vector<Snapshot>{{label, false, false, false}}));
    EXPECT_EQ(Now(), (Snapshot{label, true, true, true}));
    ASSERT_EQ(positions.size(), 187u);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        EXPECT_EQ(positions[i], static_cast<int>(i));
    }
    window.ExpectTheAcceptorHoldsTheImage();
}

// The session ends (a signal reached the program) in the middle of a run: the run stops between
// two frames, the port is closed as usual, and then the window closes and the program ends.
TEST_F(MainFormDeviceTest, ASessionEndingDuringARunStopsItBetweenFramesThenClosesTheWindow) {
    SearchOver({acceptor.PortName()});
    ASSERT_TRUE(form.ProgButton->isEnabled());
    const SessionEndWatch watch(sessionEnd, form);
    QSignalSpy closed(&form, &TMainForm::Closed);
    std::thread signalWatcher([this] {
        if (acceptor.WaitFor([](const AcceptorReport& r) { return r.frames.size() >= 30; }, 10s)) {
            sessionEnd.Request();
        }
    });

    QTest::mouseClick(form.ProgButton, Qt::LeftButton);
    signalWatcher.join();
    EXPECT_FALSE(form.eu2ComPort.Connected());
    ASSERT_TRUE(acceptor.WaitFor([](const AcceptorReport& r) { return !r.portOpen; }, 2000ms));
    const AcceptorReport report = acceptor.Report();
    EXPECT_GE(report.frames.size(), 30U);
    EXPECT_LT(report.frames.size(), kCoinDataFrameCount);
    EXPECT_EQ(report.skippedBytes, 0U);  // whole frames only
    // The bar shows the last frame sent, whole.
    EXPECT_EQ(static_cast<std::size_t>(form.ProgressBar->value()) + 1, report.frames.size());
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, 2000));
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(window.boxes.empty());
}

TEST_F(MainFormDeviceTest, ASessionEndingDuringASearchCutsItsProbeShortThenClosesTheWindow) {
    const SessionEndWatch watch(sessionEnd, form);
    QSignalSpy closed(&form, &TMainForm::Closed);
    std::thread signalWatcher([this] {
        if (silent.WaitFor([](const AcceptorReport& r) { return r.portOpen; }, 5s)) {
            std::this_thread::sleep_for(200ms);
            sessionEnd.Request();
        }
    });
    const auto started = std::chrono::steady_clock::now();
    SearchOver({silent.PortName(), acceptor.PortName()});
    const auto took = std::chrono::steady_clock::now() - started;
    signalWatcher.join();
    EXPECT_LT(took, 900ms);                 // the probe's second was cut short
    EXPECT_EQ(acceptor.Report().opens, 0);  // the port after it was not tried
    EXPECT_FALSE(form.eu2ComPort.Connected());
    EXPECT_TRUE(silent.WaitFor([](const AcceptorReport& r) { return !r.portOpen; }, 2000ms));
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, 2000));
}

// The program itself, idle, on the signals that end a session: it closes and ends with the
// shell's status for the signal, instead of being killed by it.
TEST(DesktopProgram, EndsCleanlyOnTheSignalsThatEndASession) {
    for (const auto& [signal, status] : {std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
        SCOPED_TRACE(signal);
        VirtualAcceptor acceptor;
        test::ChildProcess program(LIRANDOL_QT_PATH, {"--ports", acceptor.PortName()});
        std::this_thread::sleep_for(1000ms);  // its window is up by then
        program.Signal(signal);
        const test::ChildEnding ending = program.Finish();
        EXPECT_EQ(ending.signal, 0) << "killed by the signal";
        EXPECT_EQ(ending.status, status) << ending.err;
    }
}

}  // namespace
}  // namespace lirandol
