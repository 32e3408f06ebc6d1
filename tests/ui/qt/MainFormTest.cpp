// SPDX-License-Identifier: GPL-3.0-or-later
// What only the Qt windows have, without a device: the button face behind the main window, its
// focus chain, the bar that never shows its percentage, the history window's paragraphs. What the
// Win32 windows share with them is the window contract's (QtWindowDriver.cpp).
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ScriptedBackend.h"
#include "tests/ui/qt/QtPrinting.h"
#include "ui/HistoryText.h"
#include "ui/MainFormLayout.h"
#include "ui/qt/HistoryUnit.h"
#include "ui/qt/MainUnit.h"
#include "ui/qt/QtText.h"
#include "ui/qt/WindowFont.h"

namespace lirandol {
namespace {

class MainFormTest : public testing::Test {
  protected:
    MainFormTest() {
        form.SetHistoryForm(&history);
        form.ShowCentred();
    }

    TMainForm form;
    THistoryForm history{&form};
};

TEST_F(MainFormTest, WindowIsTheButtonFaceAndTheBarNeverShowsItsPercentage) {
    EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
    EXPECT_FALSE(form.ProgressBar->isTextVisible());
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

TEST_F(MainFormTest, TheHistoryWindowIsNotModalAndHoldsOneParagraphPerLineOfTheHistory) {
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    EXPECT_TRUE(history.isVisible());
    EXPECT_FALSE(history.isModal());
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

TEST(MainFormOpen, WhileAnOpenIsSlowTheWindowNamesThePortAndItsEventsRun) {
    // A port whose open the system holds up for two seconds, as a Bluetooth port's does.
    const auto line = std::make_shared<test::ScriptedLine>();
    line->SetOpenDelay(std::chrono::milliseconds(2000));
    TMainForm form([](std::vector<std::string>& list) { list = {"COM3"}; }, nullptr, nullptr,
                   std::make_unique<test::ScriptedBackend>(line));
    form.ShowCentred();
    // What the window shows while its events run during the open: a timer is one of them.
    QString labelWhileOpening;
    QTimer::singleShot(500, &form, [&] { labelWhileOpening = form.PortNameLabel->text(); });
    form.FindPortButtonClick();
    EXPECT_EQ(labelWhileOpening, QString::fromUtf8("Открытие COM3..."));
    EXPECT_EQ(form.PortNameLabel->text(), QString::fromUtf8("Не найден"));
}

}  // namespace
}  // namespace lirandol
