// What only the Win32 windows have, driven through window messages under wine: the tab order of
// a dialog, where the keyboard focus goes, the window font at the table's size, the memo's wrapped
// lines. What the Qt windows share with them is the window contract's (Win32WindowDriver.cpp).
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/win32/Win32WindowDriver.h"
#include "ui/MainFormLayout.h"
#include "ui/win32/WindowControls.h"

namespace lirandol {
namespace {

class MainFormTest : public testing::Test {
  protected:
    test::Win32WindowDriver window;
    TMainForm& main = window.Main();
    THistoryForm& history = window.History();
};

TEST_F(MainFormTest, TabGoesFindPortRunExitAndRoundAndTheBarNeverTakesTheFocus) {
    // Tab order: FindPortButton, ProgButton, ExitButton, ProgressBar.
    EXPECT_EQ(GetNextWindow(main.FindPortButton, GW_HWNDNEXT), main.ProgButton);
    EXPECT_EQ(GetNextWindow(main.ProgButton, GW_HWNDNEXT), main.ExitButton);
    EXPECT_EQ(GetNextWindow(main.ExitButton, GW_HWNDNEXT), main.ProgressBar);
    // The progress bar never takes the focus: Tab from the last button goes round to the first.
    EXPECT_EQ(GetWindowLongPtrW(main.ProgressBar, GWL_STYLE) & WS_TABSTOP, 0);
    EXPECT_EQ(GetNextDlgTabItem(main.Handle, main.ExitButton, FALSE), main.FindPortButton);
    EXPECT_EQ(GetNextDlgTabItem(main.Handle, main.FindPortButton, TRUE), main.ExitButton);
}

TEST_F(MainFormTest, TheHelpButtonNeverTakesTheFocusAndTheMemoHasItEachTimeTheHistoryOpens) {
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        SetFocus(main.FindPortButton);
        window.Click("SpeedButton1");
        EXPECT_NE(GetFocus(), main.SpeedButton1);
        EXPECT_EQ(GetFocus(), history.Memo1);
        window.CloseHistory();
    }
}

TEST_F(MainFormTest, TheWindowFontHasTheTablesSizeAndTheMemoWrapsTheHistory) {
    // Tahoma, or wine's metric-compatible copy: the texts fit at the table's size.
    EXPECT_EQ(window.MainWindowFont().height, ScreenScale()(kMainFontHeight));
    EXPECT_GE(SendMessageW(history.Memo1, EM_GETLINECOUNT, 0, 0), 74);
}

}  // namespace
}  // namespace lirandol
