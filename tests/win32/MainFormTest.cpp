// SPDX-License-Identifier: GPL-3.0-or-later
// What only the Win32 windows have, driven through window messages under wine: the tab order of
// a dialog, where the keyboard focus goes, the window font at the table's size, the memo's wrapped
// lines. What the Qt windows share with them is the window contract's (Win32WindowDriver.cpp).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/win32/WideText.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/ScriptedBackend.h"
#include "tests/win32/Win32WindowDriver.h"
#include "ui/MainFormLayout.h"
#include "ui/win32/ShowErrorBox.h"
#include "ui/win32/WindowControls.h"

namespace lirandol {
namespace {

// The pixels of a control's client area, 32 bits each, top row first.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<DWORD> bits;

    DWORD At(int x, int y) const { return bits[static_cast<std::size_t>(y * width + x)]; }
    // One past the rightmost column holding a pixel other than `background`; 0 when none does.
    int InkRight(DWORD background) const {
        for (int x = width; x > 0; --x) {
            for (int y = 0; y < height; ++y) {
                if (At(x - 1, y) != background) {
                    return x;
                }
            }
        }
        return 0;
    }
};

// Copies what `draw` puts into a bitmap of the control's client size.
template <typename Draw>
Pixels Capture(HWND control, Draw draw) {
    RECT client{};
    GetClientRect(control, &client);
    Pixels pixels{client.right, client.bottom, {}};
    pixels.bits.resize(static_cast<std::size_t>(pixels.width * pixels.height));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pixels.width;
    info.bmiHeader.biHeight = -pixels.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(control);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    draw(memory, screen, pixels.width, pixels.height);
    GdiFlush();
    const auto* first = static_cast<const DWORD*>(bits);
    pixels.bits.assign(first, first + pixels.bits.size());
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    ReleaseDC(control, screen);
    return pixels;
}

// What the screen shows of the control now.
Pixels OnScreen(HWND control) {
    return Capture(control, [](HDC memory, HDC screen, int width, int height) {
        BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    });
}

// What the control draws of itself, at its present size and text, on a clean bitmap.
Pixels AsDrawnAfresh(HWND control) {
    return Capture(control, [control](HDC memory, HDC, int, int) {
        SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory),
                     PRF_CLIENT | PRF_ERASEBKGND);
    });
}

int MeasuredWidth(HWND control, const std::wstring& text) {
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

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

TEST_F(MainFormTest, ThePortLabelShowsEachTextWholeAsItGrowsAndShrinks) {
    // Each text is set while the label still has the size of the one before it.
    const wchar_t* const texts[] = {L"COM5",      L"Не найден", L"COM6",
                                    L"COM6...Ok", L"?",         L"Не найден"};
    const DWORD background = GetSysColor(COLOR_BTNFACE);
    const DWORD backgroundPixel =
        (GetRValue(background) << 16) | (GetGValue(background) << 8) | GetBValue(background);
    for (const wchar_t* text : texts) {
        const std::string utf8 = WideToUtf8(text);
        SCOPED_TRACE(utf8);
        main.SetPortLabelText(utf8);  // shown at once, without the message loop
        const Pixels shown = OnScreen(main.PortNameLabel);
        const Pixels drawn = AsDrawnAfresh(main.PortNameLabel);
        // The ink reaches the end of the text as it measures, less the last glyph's side bearing.
        const int width = MeasuredWidth(main.PortNameLabel, text);
        const int inkRight = shown.InkRight(backgroundPixel);
        EXPECT_LE(inkRight, width);
        EXPECT_GE(inkRight, width - 3);
        // And every pixel is the one the label draws with that text at that size.
        ASSERT_EQ(shown.bits.size(), drawn.bits.size());
        int wrong = 0;
        for (std::size_t i = 0; i < shown.bits.size(); ++i) {
            wrong += shown.bits[i] != drawn.bits[i] ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << "pixels other than the label draws, of " << shown.bits.size();
    }
}

TEST(MainFormRun, BetweenFramesTheWindowIsPaintedAndNoInputRuns) {
    // A window of its own on a scripted line: the acceptor answers the search, then the run
    // is watched frame by frame, from the line's writes, which the run makes on this thread.
    const auto line = std::make_shared<test::ScriptedLine>();
    TMainForm form([](std::vector<std::string>& list) { list = {"COM3"}; },
                   std::make_unique<test::ScriptedBackend>(line));
    std::vector<std::wstring> boxes;
    SetErrorBoxHookForTests(
        [&boxes](const std::wstring& text, const std::wstring&, UINT) { boxes.push_back(text); });
    form.ShowCentred();
    // The reply comes once the open has cleared the buffers, as the acceptor's does.
    bool replied = false;
    line->After(test::BackendOp::ClearBuffers, [&line, &replied] {
        if (!std::exchange(replied, true)) {
            line->Receive(test::kReply);
        }
    });
    form.FindPortButtonClick();
    ASSERT_TRUE(form.Search().PortFound);

    int writes = 0;
    bool keyWaiting = false;
    bool labelPainted = false;
    line->After(test::BackendOp::Write, [&] {
        ++writes;
        if (writes == 10) {
            // Another window moved away from the label, and a key pressed on Exit.
            InvalidateRect(form.PortNameLabel, nullptr, TRUE);
            PostMessageW(form.ExitButton, WM_KEYDOWN, VK_SPACE, 0);
        } else if (writes == 12) {
            labelPainted = GetUpdateRect(form.PortNameLabel, nullptr, FALSE) == FALSE;
            MSG message;
            keyWaiting = PeekMessageW(&message, form.ExitButton, WM_KEYDOWN, WM_KEYDOWN,
                                      PM_NOREMOVE) != FALSE;
        }
    });
    // The run ends at the 13th write, as when the adapter is pulled out: no need to wait for all.
    line->FailOn(test::BackendOp::Write, ComError::Write, 13);
    form.ProgButtonClick();
    SetErrorBoxHookForTests({});
    EXPECT_TRUE(labelPainted);
    EXPECT_TRUE(keyWaiting);
    EXPECT_EQ(boxes.size(), 1u);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST(MainFormRun, WhileAnOpenIsSlowTheWindowNamesThePortAndIsPaintedAndNoInputRuns) {
    // A port whose open the system holds up for a second, as a Bluetooth port's does.
    const auto line = std::make_shared<test::ScriptedLine>();
    line->SetOpenDelay(std::chrono::milliseconds(1000));
    TMainForm form([](std::vector<std::string>& list) { list = {"COM3"}; },
                   std::make_unique<test::ScriptedBackend>(line));
    form.ShowCentred();
    // Another window moved away from a label, and a key pressed on Exit, as the open begins.
    InvalidateRect(form.Label1, nullptr, TRUE);
    PostMessageW(form.ExitButton, WM_KEYDOWN, VK_SPACE, 0);
    std::string labelDuringTheOpen;
    bool labelPainted = false;
    bool keyWaiting = false;
    // Run on this thread right after the system's open returned.
    line->After(test::BackendOp::OpenDevice, [&] {
        labelDuringTheOpen = ControlText(form.PortNameLabel);
        labelPainted = GetUpdateRect(form.Label1, nullptr, FALSE) == FALSE;
        MSG message;
        keyWaiting =
            PeekMessageW(&message, form.ExitButton, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) != FALSE;
    });
    form.FindPortButtonClick();
    EXPECT_EQ(labelDuringTheOpen, "Открытие COM3...");
    EXPECT_TRUE(labelPainted);
    EXPECT_TRUE(keyWaiting);
    EXPECT_EQ(ControlText(form.PortNameLabel), "Не найден");
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

}  // namespace
}  // namespace lirandol
