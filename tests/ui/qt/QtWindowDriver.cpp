// SPDX-License-Identifier: GPL-3.0-or-later
// The window contract on the Qt front end: its windows in this process, on the offscreen platform,
// against virtual acceptors on pseudo-terminals.
#include "tests/ui/qt/QtWindowDriver.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <chrono>

#include "link/PortCommand.h"
#include "protocol/CoinDataFrames.h"
#include "ui/qt/QtText.h"
#include "ui/qt/ShowErrorBox.h"
#include "ui/qt/WindowFont.h"

namespace lirandol::test {
namespace {

// Copies position then size, in the order the contract's Rect takes them.
Rect FromQRect(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

}  // namespace

// The form's port lister only reads ports_ when it is called, which matters because ports_ is
// declared after form and so is built after it; by default the form is offered the silent
// acceptor's port first, then the answering one.
QtWindowDriver::QtWindowDriver(const StopToken* stop)
    : form([this](std::vector<std::string>& ports) { ports_(ports); }, stop),
      ports_([this](std::vector<std::string>& ports) {
          ports = {silent.PortName(), acceptor.PortName()};
      }) {
    // Makes the silent acceptor the port on which nothing answers, so a search over the default
    // list has one port to pass over.
    silent.StaySilent();
    // Each error box's title and text are appended to boxes, which Boxes() hands to the contract.
    SetErrorBoxHook([this](const QString& title, const QString& text) {
        boxes.push_back({ToStdString(title), ToStdString(text)});
    });
    form.SetHistoryForm(&history);
    form.ShowCentred();
}

QtWindowDriver::~QtWindowDriver() {
    // The hook captures this driver, so it is cleared before the driver's fields go.
    SetErrorBoxHook({});
    // holder_ exists only after BusyPort() has been called.
    if (holder_) {
        holder_->Close();
    }
}

// Opens the answering acceptor's port with the device's own port settings and keeps it open in
// holder_ until the destructor closes it, so the form meets that port already held.
std::string QtWindowDriver::BusyPort() {
    holder_ = std::make_unique<TBComPort>();
    ApplyEu2PortSettings(*holder_);
    holder_->SetPort(acceptor.PortName());
    holder_->Open();
    return acceptor.PortName();
}

bool QtWindowDriver::Opened(const std::string& port) {
    // Any name other than the silent acceptor's is counted against the answering acceptor,
    // MissingPort() included.
    const VirtualAcceptor& behind = port == silent.PortName() ? silent : acceptor;
    return behind.Report().opens > 0;
}

void QtWindowDriver::ExpectTheAcceptorHoldsTheImage() {
    using namespace std::chrono_literals;
    // ASSERT returns from this void method if the frames do not all arrive within 3 s, so the
    // checks below run only on a complete set of frames.
    ASSERT_TRUE(acceptor.WaitFor(
        [](const AcceptorReport& r) { return r.frames.size() == kCoinDataFrameCount; }, 3000ms));
    const AcceptorReport report = acceptor.Report();
    EXPECT_TRUE(report.MatchesImage());
    EXPECT_EQ(report.blockEnds, 3U);
    EXPECT_EQ(report.skippedBytes, 0U);
}

// Qualified, because this member hides the library function of the same name.
int QtWindowDriver::Scaled(int designPixels) {
    return lirandol::Scaled(designPixels, DesignScale());
}

Rect QtWindowDriver::Screen() {
    return FromQRect(QGuiApplication::primaryScreen()->geometry());
}

Rect QtWindowDriver::Frame(Window window) {
    return FromQRect(Of(window).frameGeometry());
}

Rect QtWindowDriver::Client(Window window) {
    return FromQRect(Of(window).rect());
}

std::string QtWindowDriver::Caption(Window window) {
    return ToStdString(Of(window).windowTitle());
}

bool QtWindowDriver::HasTitleBar(Window window) {
    // A window counts as titled unless it carries the frameless hint.
    return !Of(window).windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool QtWindowDriver::Resizable(Window window) {
    // A fixed-size window has equal minimum and maximum sizes; any difference counts as resizable.
    return Of(window).minimumSize() != Of(window).maximumSize();
}

int QtWindowDriver::ShownHistoryWindows() {
    int shown = 0;
    // Counts every visible top-level THistoryForm in the application, not only history, so two
    // shown history windows give 2.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        shown += qobject_cast<THistoryForm*>(window) != nullptr && window->isVisible() ? 1 : 0;
    }
    return shown;
}

FontInfo QtWindowDriver::MainWindowFont() {
    return {ToStdString(form.font().family()), form.font().pixelSize()};
}

QWidget* QtWindowDriver::Widget(std::string_view control) {
    // Searches by object name among the form's descendants, history included since it was built
    // with &form as parent; nullptr when no widget has that name.
    return form.findChild<QWidget*>(ToQString(control));  // the history window is the form's
}

Rect QtWindowDriver::Geometry(std::string_view control) {
    // Dereferenced without a check: only for controls that exist.
    QWidget& widget = *Widget(control);
    // The position is relative to the control's top-level window, not to the screen.
    return {widget.mapTo(widget.window(), QPoint(0, 0)).x(),
            widget.mapTo(widget.window(), QPoint(0, 0)).y(), widget.width(), widget.height()};
}

std::string QtWindowDriver::Text(std::string_view control) {
    QWidget* widget = Widget(control);
    if (const auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
        return ToStdString(memo->toPlainText());
    }
    if (qobject_cast<QProgressBar*>(widget) != nullptr) {
        return {};  // its "text" is the percentage, never shown
    }
    // A widget without a "text" property yields an invalid QVariant, whose string is empty.
    return ToStdString(widget->property("text").toString());
}

Rect QtWindowDriver::TextExtent(std::string_view control) {
    const QFontMetrics metrics(Widget(control)->font());
    // One line's width and height of the control's text in its own font; the origin is always 0,
    // 0.
    return {0, 0, metrics.horizontalAdvance(ToQString(Text(control))), metrics.height()};
}

FontInfo QtWindowDriver::Font(std::string_view control) {
    const QFont font = Widget(control)->font();
    return {ToStdString(font.family()), font.pixelSize()};
}

bool QtWindowDriver::Shows(std::string_view control, ControlFlag flag) {
    QWidget* widget = Widget(control);
    const auto* label = qobject_cast<QLabel*>(widget);
    const auto* memo = qobject_cast<QPlainTextEdit*>(widget);
    switch (flag) {
        case kCentredText:
            // Only a label can show centred text, and only when its horizontal alignment includes
            // AlignHCenter.
            return label != nullptr && (label->alignment() & Qt::AlignHCenter) == Qt::AlignHCenter;
        case kRedText:
            // Read from the palette's WindowText role for any kind of widget.
            return widget->palette().color(QPalette::WindowText) == QColor(Qt::red);
        case kVerticalScrollBar:
            return memo != nullptr && memo->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
        case kWordWrap:
            return memo != nullptr && memo->lineWrapMode() == QPlainTextEdit::WidgetWidth;
        case kEditable:
            return memo != nullptr && !memo->isReadOnly();
        default:
            return false;
    }
}

void QtWindowDriver::Click(std::string_view control) {
    // QTest clicks the widget's centre by default.
    QTest::mouseClick(Widget(control), Qt::LeftButton);
}

void QtWindowDriver::ClickWhenMessagesNextRun(std::string_view control) {
    // A zero-delay single shot runs once the event loop next processes events, after the caller's
    // own call has started; the name is copied because the view may not outlive this call.
    QTimer::singleShot(0, &form, [this, name = std::string(control)] {
        QTest::mouseClick(Widget(name), Qt::LeftButton);
        // Records whether the form was still visible straight after the click, for
        // ShownJustAfterThatClick().
        shownJustAfterThatClick_ = form.isVisible();
    });
}

std::string QtWindowDriver::Focused() {
    // The window's own focus, which it has whether it is the active window or not.
    const QWidget* focus = form.focusWidget();
    // No focus widget and focus on the form itself both mean no control has focus, reported as an
    // empty name.
    if (focus == nullptr || focus == &form) {
        return {};
    }
    return ToStdString(focus->objectName());
}

void QtWindowDriver::PressKey(Key key) {
    // Through the window, as the platform hands a key in: Qt gives it to the focus.
    if (QTest::qWaitForWindowActive(&form)) {
        // Only Space is mapped to itself; every other Key is sent as Return.
        QTest::keyClick(form.windowHandle(), key == Key::Space ? Qt::Key_Space : Qt::Key_Return);
    }
}

void QtWindowDriver::PressKeyWhenMessagesNextRun(Key key) {
    QTimer::singleShot(0, &form, [this, key] {
        // The focus is read before the key is sent, so it names the control that received it.
        focusedWhenThatKeyCame_ = Focused();
        PressKey(key);
    });
}

void QtWindowDriver::TypeAtTheStartOfTheMemo(std::string_view text) {
    // Inserts through a text cursor on the document rather than by key events, so the text lands
    // at position 0 whatever the memo's focus or cursor.
    QTextCursor cursor(history.Memo1->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(ToQString(text));
}

QWidget& QtWindowDriver::Of(Window window) {
    // Any window other than Main is taken as the history window.
    return window == Window::Main ? static_cast<QWidget&>(form) : history;
}

namespace {

// Registers one contract platform, "InProcess", whose factory builds a fresh driver without a stop
// token for each test.
INSTANTIATE_TEST_SUITE_P(Qt, WindowContract,
                         ::testing::Values(WindowContractPlatform{
                             "InProcess", [] { return std::make_unique<QtWindowDriver>(); }}),
                         [](const auto& platform) { return platform.param.name; });

}  // namespace
}  // namespace lirandol::test
