// The main and the history window as drawn from the shared tables, without a device.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "link/EComPort.h"
#include "tests/ui/qt/QtPrinting.h"
#include "ui/HistoryFormLayout.h"
#include "ui/HistoryText.h"
#include "ui/LabelFit.h"
#include "ui/MainFormLayout.h"
#include "ui/qt/HistoryUnit.h"
#include "ui/qt/MainUnit.h"
#include "ui/qt/QtText.h"
#include "ui/qt/ShowErrorBox.h"
#include "ui/qt/WindowFont.h"

namespace lirandol {
namespace {

struct ShownBox {
    QString title;
    QString text;
};

class MainFormTest : public testing::Test {
  protected:
    MainFormTest() {
        SetErrorBoxHook([this](const QString& title, const QString& text) {
            boxes.push_back({title, text});
        });
        form.SetHistoryForm(&history);
        form.ShowCentred();
    }
    ~MainFormTest() override { SetErrorBoxHook({}); }

    QWidget* Control(std::string_view name) { return form.findChild<QWidget*>(ToQString(name)); }
    int Scaled(int pixels) const { return lirandol::Scaled(pixels, scale); }

    const double scale = DesignScale();
    std::vector<ShownBox> boxes;
    TMainForm form;
    THistoryForm history{&form};
};

TEST_F(MainFormTest, WindowIsFramelessAndCentredWithItsClientSizeAndCaption) {
    // The caption shows only in the task bar and the window list: it names the program.
    EXPECT_EQ(form.windowTitle(), "Lirandol");
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form.size(), QSize(Scaled(434), Scaled(262)));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());  // cannot be resized
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_LE(std::abs(form.geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(form.geometry().center().y() - screen.center().y()), 1);
    EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
}

TEST_F(MainFormTest, ControlsStandWhereTheTableSaysWithTheirTexts) {
    for (const ControlLayout& row : kMainFormControls) {
        SCOPED_TRACE(std::string(row.name));
        QWidget* control = Control(row.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->pos(), QPoint(Scaled(row.left), Scaled(row.top)));
        const QFontMetrics metrics(control->font());
        if (row.Has(kSizedToText)) {
            EXPECT_EQ(control->size(),
                      QSize(metrics.horizontalAdvance(ToQString(row.text)), metrics.height()));
        } else {
            EXPECT_EQ(control->size(), QSize(Scaled(row.width), Scaled(row.height)));
        }
        const QString text = row.kind == ControlKind::ProgressBar
                                 ? QString()  // its "text" is the percentage, never shown
                                 : control->property("text").toString();
        EXPECT_EQ(text, ToQString(row.text));
        // Every text fits inside its control and the window.
        EXPECT_LE(metrics.horizontalAdvance(text), control->width());
        EXPECT_LE(control->geometry().right(), form.width());
        EXPECT_LE(control->font().pixelSize(), Scaled(row.fontHeight));
    }
    EXPECT_EQ(Control("PortNameLabel")->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(form.Label2->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(form.Label2->font().pixelSize(), Scaled(kSmallFontHeight));
    EXPECT_FALSE(form.ProgressBar->isTextVisible());
    EXPECT_EQ(form.ProgressBar->minimum(), 0);
    EXPECT_EQ(form.ProgressBar->value(), 0);
}

TEST_F(MainFormTest, TabOrderIsTheTablesAndTheSpeedButtonNeverTakesTheFocus) {
    std::vector<QString> expected(4);
    for (const ControlLayout& row : kMainFormControls) {
        if (row.tabOrder) {
            expected.at(static_cast<std::size_t>(*row.tabOrder)) = ToQString(row.name);
        }
    }
    std::vector<QString> chain;
    QWidget* widget = form.FindPortButton;
    do {
        if (std::find(expected.begin(), expected.end(), widget->objectName()) != expected.end()) {
            chain.push_back(widget->objectName());
        }
        widget = widget->nextInFocusChain();
    } while (widget != form.FindPortButton);
    EXPECT_EQ(chain, expected);
    EXPECT_EQ(form.SpeedButton1->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainFormTest, AtStartOnlyFindExitAndHelpAreEnabledAndTheLabelShowsAQuestionMark) {
    EXPECT_TRUE(form.FindPortButton->isEnabled());
    EXPECT_TRUE(form.ExitButton->isEnabled());
    EXPECT_TRUE(form.SpeedButton1->isEnabled());
    EXPECT_FALSE(form.ProgButton->isEnabled());
    EXPECT_EQ(form.PortLabelText(), "?");
    EXPECT_FALSE(form.eu2ComPort.Connected());
}

TEST_F(MainFormTest, PortLabelGrowsWithItsText) {
    form.SetPortLabelText("COM6...Ok");
    const QFontMetrics metrics(form.PortNameLabel->font());
    EXPECT_EQ(form.PortNameLabel->width(), metrics.horizontalAdvance("COM6...Ok"));
    EXPECT_EQ(form.PortNameLabel->pos(), QPoint(Scaled(240), Scaled(88)));
}

TEST_F(MainFormTest, ALongPortNameIsDrawnSmallerAndWholeAndEndsBeforeTheHelpButton) {
    enum class Size { Window, Smaller, Either };
    const int windowSize = form.font().pixelSize();
    const struct {
        const char* text;
        Size size;
    } cases[] = {
        {"?", Size::Window},
        {"ttyUSB9...Ok", Size::Either},  // about as wide as the room: depends on the font's hinting
        {"ttyACM10...Ok", Size::Smaller},  // at the window's size it runs under the button
        {"ttyUSB-FTDI-A50285BI-if00-port0...Ok", Size::Smaller},
        {"Не найден", Size::Window},
        {"?", Size::Window},  // after a long name, the window's size again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        form.SetPortLabelText(c.text);
        QLabel& label = *form.PortNameLabel;
        const QFont font = label.font();
        EXPECT_EQ(label.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(label.pos(), QPoint(Scaled(240), Scaled(88)));
        EXPECT_EQ(label.width(), QFontMetrics(font).horizontalAdvance(label.text()));  // whole
        EXPECT_LE(label.x() + label.width() + Scaled(kLabelClearance), form.SpeedButton1->x());
        EXPECT_EQ(font.family(), form.font().family());
        EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::red));
        if (c.size == Size::Window) {
            EXPECT_EQ(font.pixelSize(), windowSize);
        } else if (c.size == Size::Smaller) {
            EXPECT_LT(font.pixelSize(), windowSize);
        }
    }
}

TEST_F(MainFormTest, HelpButtonTwiceShowsOneHistoryWindowCentredOverTheMainWindow) {
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    int shown = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        shown += qobject_cast<THistoryForm*>(window) != nullptr && window->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(history.isVisible());
    EXPECT_FALSE(history.isModal());
    EXPECT_LE((history.frameGeometry().center() - form.frameGeometry().center()).manhattanLength(),
              2);
}

TEST_F(MainFormTest, HistoryWindowKeepsItsEditsWhenClosedAndOpenedAgain) {
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(history.Memo1->toPlainText(), ToQString(HistoryText()));
    history.Memo1->appendPlainText("заметка техника");
    const QString edited = history.Memo1->toPlainText();

    EXPECT_TRUE(history.close());
    EXPECT_FALSE(history.isVisible());
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    EXPECT_TRUE(history.isVisible());
    EXPECT_EQ(history.Memo1->toPlainText(), edited);
}

TEST_F(MainFormTest, HistoryWindowIsDrawnFromItsTable) {
    EXPECT_EQ(history.windowTitle(), ToQString(kHistoryFormLayout.caption));
    EXPECT_FALSE(history.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(history.size(), QSize(Scaled(428), Scaled(295)));
    EXPECT_EQ(history.minimumSize(), history.maximumSize());
    EXPECT_EQ(history.Memo1->geometry(), QRect(Scaled(8), Scaled(8), Scaled(410), Scaled(277)));
    EXPECT_EQ(history.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(history.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_FALSE(history.Memo1->isReadOnly());
    EXPECT_EQ(history.Memo1->document()->blockCount(), static_cast<int>(kHistoryLineCount));
}

TEST(WindowFont, ShrinksUntilEveryTextFitsItsControl) {
    constexpr ControlLayout kControls[] = {
        {"Narrow", ControlKind::PushButton, 0, 0, 90, 40, "Очень длинная надпись", 0, 27, kNoFlags},
        {"Wide", ControlKind::Label, 10, 50, 30, 30, "Надпись во всю ширину", {}, 27, kSizedToText},
    };
    const WindowLayout layout{"", 200, 100, true, "Tahoma", 27, kControls};
    const QFont fitted = FitToControls(WindowFont(27, 1.0), layout, 27, 1.0);
    EXPECT_LT(fitted.pixelSize(), 27);
    const QFontMetrics metrics(fitted);
    EXPECT_LE(metrics.horizontalAdvance(ToQString(kControls[0].text)), 90 - 16);
    EXPECT_LE(10 + metrics.horizontalAdvance(ToQString(kControls[1].text)), 200);
    // A text that already fits keeps the size asked for.
    const WindowLayout roomy{"", 2000, 100, true, "Tahoma", 27, std::span(kControls).last(1)};
    EXPECT_EQ(FitToControls(WindowFont(27, 1.0), roomy, 27, 1.0).pixelSize(), 27);
}

TEST_F(MainFormTest, ErrorLeavingAHandlerIsShownWithItsFullStopAndTheWindowCarriesOn) {
    TMainForm failing([](std::vector<std::string>&) { throw EComPort(ComError::Registry); });
    failing.show();
    QTest::mouseClick(failing.FindPortButton, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, ToQString(std::string(ComErrorMessage(ComError::Registry)) + "."));
    EXPECT_EQ(boxes[0].title, "ui_qt_tests");  // the executable's name, first letter as is
    EXPECT_TRUE(failing.isVisible());
    EXPECT_TRUE(failing.FindPortButton->isEnabled());
}

TEST_F(MainFormTest, ExitClosesTheWindowAndSaysSo) {
    QSignalSpy closed(&form, &TMainForm::Closed);
    QTest::mouseClick(form.ExitButton, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(closed.count(), 1);
}

}  // namespace
}  // namespace lirandol
