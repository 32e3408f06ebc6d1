// SPDX-License-Identifier: GPL-3.0-or-later
// The bench contract on the Qt front end: the bench window in this process, on the offscreen
// platform, its station watching a device folder of the test's own where each adapter is a link
// to a plain pseudo-terminal the test drives.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "link/linux/DeviceDirectoryWatch.h"
#include "tests/cli/PtyPeer.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TestFolder.h"
#include "tests/ui/contract/BenchContract.h"
#include "ui/qt/BenchUnit.h"
#include "ui/qt/QtText.h"

namespace lirandol::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Copies the rectangle field for field, in the order x, y, width, height, into the contract's
// left, top, width and height.
ScreenBox BoxOf(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// Each test gets a new driver, and with it a new device folder, fresh peers and a new window. The
// window is made only by Open, so every call that reads `form_` needs Open to have run first.
class QtBenchDriver final : public BenchDriver {
  public:
    // Every adapter except kSilentAdapter answers each open with kReply after kAnswerDelay. The
    // silent one never answers, so a probe of it can only time out.
    QtBenchDriver() : dev_(MakeTestFolder("lirandol-bench-window")) {
        for (int adapter = 0; adapter < kBenchAdapters; ++adapter) {
            if (adapter != kSilentAdapter) {
                peers_[adapter].AnswerEachOpen(kReply, test::kAnswerDelay);
            }
        }
    }
    // The window goes first, so it is gone before its watched folder is deleted. The pull threads
    // are joined before `peers_` is destroyed, since they hold references into it; a join can wait
    // up to the 60 seconds a pull allows.
    ~QtBenchDriver() override {
        form_.reset();
        for (std::thread& pull : pulls_) {
            pull.join();
        }
        fs::remove_all(dev_);
    }

    // A framesBeforeGone of zero or less leaves the adapter plugged for good. A positive count
    // hangs the peer up after that many whole frames; for example, 3 frames is 3 *
    // kBenchFrameBytes bytes.
    void Plug(int adapter, int framesBeforeGone) override {
        PtyPeer& peer = peers_[adapter];
        const fs::path link = dev_ / PortName(adapter);
        if (framesBeforeGone > 0) {
            const std::size_t bytes = static_cast<std::size_t>(framesBeforeGone) * kBenchFrameBytes;
            peer.HangUpAfter(bytes);
            // The adapter's device goes with it, as its node does when it is pulled out.
            pulls_.emplace_back([&peer, link, bytes] {
                // If the bytes have not arrived within 60 seconds, the link stays and the adapter
                // still looks plugged.
                if (peer.WaitForBytes(bytes, 60s)) {
                    std::error_code ignored;
                    fs::remove(link, ignored);
                }
            });
        }
        // The adapter appears in the watched folder only once this link exists, after its pull
        // thread has started.
        fs::create_symlink(peer.DevicePath(), link);
    }
    // For example, adapter 3 is "ttyUSB3".
    std::string PortName(int adapter) override { return "ttyUSB" + std::to_string(adapter); }
    std::vector<std::uint8_t> Received(int adapter) override { return peers_[adapter].Received(); }

    void Open(const std::string& journal) override {
        // The journal is kept in the device folder, so the destructor's remove_all deletes it
        // along with the links.
        journal_ = dev_ / journal;
        BenchSetup setup;
        setup.watch = [this] {
            // The watch is always given every adapter's name, whether or not it is plugged;
            // presence is judged by the links in the folder.
            return WatchDeviceDirectory(dev_, [this] {
                std::vector<std::string> names;
                for (int adapter = 0; adapter < kBenchAdapters; ++adapter) {
                    names.push_back(PortName(adapter));
                }
                return names;
            });
        };
        // Finds the adapter from the last character of the port's name, so "ttyUSB3" maps to
        // peers_[3]. This works only for single-digit adapter numbers.
        setup.deviceOf = [this](const std::string& port) {
            return peers_[port.back() - '0'].DevicePath();
        };
        // No port has a named adapter: the answer is always empty.
        setup.adapterOf = [](const std::string&) { return std::string(); };
        form_ = std::make_unique<TBenchForm>(BenchOptions{{}, false, journal_.string(), {}},
                                             std::move(setup));
        // Sounds are recorded for Sounds() instead of being played.
        form_->SetSoundPlayer([this](BenchSound sound) { sounds_.push_back(sound); });
        QObject::connect(form_.get(), &TBenchForm::Closed, [this] { closed_ = true; });
        form_->ShowCentred();
        // Makes the bench the active window and runs its pending events, so focus queries and key
        // presses act on it from the first call.
        QApplication::setActiveWindow(form_.get());
        QApplication::processEvents();
    }
    // Checks `done` before the timeout, so a condition that already holds returns true at once.
    // Each wait round runs events for up to 20 ms and then waits 5 ms.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeout.count()) {
                return false;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::qWait(5);
        }
        return true;
    }
    std::vector<ShownRow> Rows() override {
        std::vector<ShownRow> rows;
        QTableWidget& table = *form_->Table;
        for (int row = 0; row < table.rowCount(); ++row) {
            // A cell with no item reads as empty.
            auto text = [&](int column) {
                const QTableWidgetItem* item = table.item(row, column);
                return item != nullptr ? ToStdString(item->text()) : std::string();
            };
            // A row whose bar cell holds no progress bar reports -1 as its position.
            const auto* bar =
                qobject_cast<const QProgressBar*>(table.cellWidget(row, TBenchForm::kBarColumn));
            rows.push_back({text(TBenchForm::kPortColumn), text(TBenchForm::kAdapterColumn),
                            text(TBenchForm::kStateColumn), bar != nullptr ? bar->value() : -1,
                            text(TBenchForm::kFramesColumn)});
        }
        return rows;
    }
    std::string Totals() override { return ToStdString(form_->TotalsLabel->text()); }
    std::string Status() override { return ToStdString(form_->StatusLabel->text()); }
    bool StopEnabled() override { return form_->StopButton->isEnabled(); }
    std::vector<BenchSound> Sounds() override { return sounds_; }
    // Only StopButton and Table are named; focus on anything else, or on nothing, reads as empty.
    std::string Focused() override {
        const QWidget* focus = QApplication::focusWidget();
        if (focus == form_->StopButton) {
            return "StopButton";
        }
        return focus == form_->Table ? "Table" : std::string();
    }
    // Without a focused widget, the key goes to the window itself.
    void Press(BenchKey key) override {
        QWidget* target =
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : form_.get();
        // The BenchKey's value indexes this table, in the order Tab, Space, Return, Escape.
        const Qt::Key keys[] = {Qt::Key_Tab, Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape};
        QTest::keyClick(target, keys[static_cast<int>(key)]);
    }
    // The frame's width, title bar and borders included.
    int Width() override { return form_->frameGeometry().width(); }
    int Height() override { return form_->frameGeometry().height(); }
    // Resizable only when the minimum and maximum sizes differ and the fixed-size hint is not set.
    bool Resizable() override {
        return form_->minimumSize() != form_->maximumSize() &&
               !form_->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
    }
    std::string Caption() override { return ToStdString(form_->windowTitle()); }
    ScreenBox WorkArea() override { return BoxOf(form_->screen()->availableGeometry()); }
    ScreenBox Frame() override { return BoxOf(form_->frameGeometry()); }
    // Each entry pairs a text with the width it needs and the width its control gives it. Header
    // titles are measured against their column, and the button's preferred width against its real
    // width. The two labels are measured with the texts passed in, not the ones they show.
    std::vector<TextRoom> TextRooms(const std::string& totals, const std::string& status) override {
        std::vector<TextRoom> rooms;
        const QHeaderView& header = *form_->Table->horizontalHeader();
        // A title takes the style's margin on either side of it.
        const int margin = 2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin);
        for (int column = 0; column < form_->Table->columnCount(); ++column) {
            const QString title = form_->Table->horizontalHeaderItem(column)->text();
            rooms.push_back({ToStdString(title),
                             header.fontMetrics().horizontalAdvance(title) + margin,
                             header.sectionSize(column)});
        }
        rooms.push_back(
            {"StopButton", form_->StopButton->sizeHint().width(), form_->StopButton->width()});
        auto label = [&](QLabel& shown, const std::string& text) {
            rooms.push_back({ToStdString(shown.objectName()),
                             shown.fontMetrics().horizontalAdvance(ToQString(text)),
                             shown.contentsRect().width()});
        };
        label(*form_->TotalsLabel, totals);
        label(*form_->StatusLabel, status);
        return rooms;
    }
    // Names, by object name, each of the four controls whose geometry does not lie wholly within
    // the window's own rectangle.
    std::vector<std::string> ControlsOutside() override {
        std::vector<std::string> outside;
        for (const QWidget* control :
             {static_cast<QWidget*>(form_->Table), static_cast<QWidget*>(form_->TotalsLabel),
              static_cast<QWidget*>(form_->StatusLabel),
              static_cast<QWidget*>(form_->StopButton)}) {
            if (!form_->rect().contains(control->geometry())) {
                outside.push_back(ToStdString(control->objectName()));
            }
        }
        return outside;
    }
    // Counts as closed only when the Closed signal has come and the window is also hidden.
    bool Closed() override { return closed_ && !form_->isVisible(); }
    fs::path JournalFile() override { return journal_; }

  private:
    fs::path dev_;
    fs::path journal_;
    // Indexed by adapter number, as deviceOf and Plug use it.
    PtyPeer peers_[kBenchAdapters];
    // Each thread removes one adapter's link; all of them are joined in the destructor.
    std::vector<std::thread> pulls_;
    std::vector<BenchSound> sounds_;
    bool closed_ = false;
    std::unique_ptr<TBenchForm> form_;
};

// Runs the bench contract once, on a single platform, "InProcess", which also becomes the test
// names' suffix.
INSTANTIATE_TEST_SUITE_P(Qt, BenchContract,
                         ::testing::Values(BenchContractPlatform{
                             "InProcess", [] { return std::make_unique<QtBenchDriver>(); }}),
                         [](const auto& platform) { return platform.param.name; });

}  // namespace
}  // namespace lirandol::test
