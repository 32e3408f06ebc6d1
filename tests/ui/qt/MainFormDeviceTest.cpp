// The main window against virtual acceptors, in real time: the search, the run, the error box for
// a busy port, and "Выход" clicked in the middle of a search.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/EComPort.h"
#include "link/PortCommand.h"
#include "operations/PortSearch.h"
#include "protocol/CoinDataFrames.h"
#include "sim/VirtualAcceptor.h"
#include "tests/support/ChildProcess.h"
#include "tests/ui/qt/QtPrinting.h"
#include "ui/qt/HistoryUnit.h"
#include "ui/qt/MainUnit.h"
#include "ui/qt/QtText.h"
#include "ui/qt/SessionEnd.h"
#include "ui/qt/ShowErrorBox.h"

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
        SetErrorBoxHook([this](const QString& title, const QString& text) {
            boxes.push_back({title, text});
        });
        form.SetHistoryForm(&history);
        form.ShowCentred();
        // Fires each time the window lets its messages run, in the middle of a search or a run.
        connect(&sampler, &QTimer::timeout, [this] {
            const Snapshot now = Now();
            if (during.empty() || !(during.back() == now)) {
                during.push_back(now);
            }
            if (onSample) {
                onSample();
            }
        });
        sampler.start(0);
    }
    ~MainFormDeviceTest() override { SetErrorBoxHook({}); }

    static void connect(QTimer* timer, decltype(&QTimer::timeout) signal,
                        std::function<void()> slot) {
        QObject::connect(timer, signal, std::move(slot));
    }

    Snapshot Now() const {
        return {form.PortLabelText(), form.FindPortButton->isEnabled(),
                form.ProgButton->isEnabled(), form.ExitButton->isEnabled()};
    }

    void Search() {
        during.clear();
        QTest::mouseClick(form.FindPortButton, Qt::LeftButton);
    }

    VirtualAcceptor acceptor;
    VirtualAcceptor silent;  // a port on which nothing answers
    std::vector<std::string> probe{silent.PortName(), acceptor.PortName()};
    std::vector<std::pair<QString, QString>> boxes;  // title, text
    std::vector<Snapshot> during;
    std::function<void()> onSample;
    QTimer sampler;
    SessionEnd sessionEnd;  // what the program's signal watching sets
    TMainForm form{[this](std::vector<std::string>& ports) { ports = probe; }, &sessionEnd.Token()};
    THistoryForm history{&form};

  private:
    void SetUp() override { silent.StaySilent(); }
};

TEST_F(MainFormDeviceTest, SearchShowsEachPortInTurnAndEndsOnTheAcceptor) {
    Search();
    const std::string found = acceptor.PortName();
    // Neither a second search nor a run can start while the search runs.
    const std::vector<Snapshot> expected = {
        {silent.PortName(), false, false, true},
        {found, false, false, true},
    };
    EXPECT_EQ(during, expected);
    EXPECT_EQ(Now(), (Snapshot{found + "...Ok", true, true, true}));
    EXPECT_TRUE(form.Search().PortFound);
    EXPECT_EQ(form.Search().FoundPortName, found);
    EXPECT_FALSE(form.eu2ComPort.Connected());
    EXPECT_TRUE(acceptor.WaitFor([](const AcceptorReport& r) { return r.closes == 1; }, 3000ms));
    EXPECT_EQ(acceptor.Report().opens, 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFormDeviceTest, SearchThatFindsNothingAfterASuccessDisablesTheRun) {
    probe = {acceptor.PortName()};
    Search();
    ASSERT_TRUE(form.ProgButton->isEnabled());

    acceptor.StaySilent();
    Search();
    EXPECT_EQ(during, (std::vector<Snapshot>{{acceptor.PortName(), false, false, true}}));
    EXPECT_EQ(Now(), (Snapshot{"Не найден", true, false, true}));
    EXPECT_FALSE(form.Search().PortFound);
    EXPECT_TRUE(form.Search().FoundPortName.empty());
}

TEST_F(MainFormDeviceTest, RunWritesTheImageAndMovesTheBarToItsMaximum) {
    probe = {acceptor.PortName()};
    Search();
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
    EXPECT_EQ(form.ProgressBar->maximum(), 186);
    EXPECT_EQ(form.ProgressBar->value(), 186);
    ASSERT_EQ(positions.size(), 187u);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        EXPECT_EQ(positions[i], static_cast<int>(i));
    }
    EXPECT_FALSE(form.eu2ComPort.Connected());
    ASSERT_TRUE(acceptor.WaitFor(
        [](const AcceptorReport& r) { return r.frames.size() == kCoinDataFrameCount; }, 3000ms));
    const AcceptorReport report = acceptor.Report();
    EXPECT_TRUE(report.MatchesImage());
    EXPECT_EQ(report.blockEnds, 3u);
    EXPECT_EQ(report.skippedBytes, 0u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFormDeviceTest, BusyPortEndsTheSearchInTheErrorBox) {
    TBComPort holder;  // another program's hold on the acceptor's port
    ApplyEu2PortSettings(holder);
    holder.SetPort(acceptor.PortName());
    holder.Open();
    probe = {acceptor.PortName(), silent.PortName()};

    Search();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "ui_qt_device_tests");
    EXPECT_EQ(boxes[0].second, "Порт занят другой программой.");
    EXPECT_EQ(silent.Report().opens, 0);  // the ports after it are not tried
    EXPECT_TRUE(form.FindPortButton->isEnabled());
    EXPECT_FALSE(form.ProgButton->isEnabled());
    EXPECT_TRUE(form.isVisible());
    holder.Close();
}

TEST_F(MainFormDeviceTest, ExitClickedDuringASearchEndsTheProgramOnceTheSearchHasFinished) {
    QSignalSpy closed(&form, &TMainForm::Closed);
    bool clicked = false;
    bool visibleAfterClick = false;
    onSample = [&] {
        if (!clicked) {
            clicked = true;
            QTest::mouseClick(form.ExitButton, Qt::LeftButton);
            visibleAfterClick = form.isVisible();
        }
    };
    Search();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(visibleAfterClick);
    // The search went on to its end, then the window closed.
    EXPECT_EQ(form.PortLabelText(), acceptor.PortName() + "...Ok");
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form.isVisible());
}

// The session ends (a signal reached the program) in the middle of a run: the run stops between
// two frames, the port is closed as usual, and then the window closes and the program ends.
TEST_F(MainFormDeviceTest, ASessionEndingDuringARunStopsItBetweenFramesThenClosesTheWindow) {
    probe = {acceptor.PortName()};
    Search();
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
    EXPECT_TRUE(boxes.empty());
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
    Search();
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
