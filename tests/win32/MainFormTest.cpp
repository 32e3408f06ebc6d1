// The Win32 main window and history window, driven through window messages under wine. The
// search and the run go to the virtual acceptors behind COM5 (silent) and COM6 (an acceptor)
// that scripts/run-windows-tests.sh sets up; the machine's own serial ports are hidden from the
// list there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// commctrl.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <memory>
#include <string>
#include <vector>

#include "common/WideText.h"
#include "link/EComPort.h"
#include "tests/support/ScriptedBackend.h"
#include "ui/HistoryFormLayout.h"
#include "ui/HistoryText.h"
#include "ui/LabelFit.h"
#include "ui/MainFormLayout.h"
#include "ui/win32/HistoryUnit.h"
#include "ui/win32/MainUnit.h"
#include "ui/win32/ShowErrorBox.h"
#include "ui/win32/WindowControls.h"

namespace lirandol {
namespace {

struct ShownBox {
    std::wstring text;
    std::wstring title;
    UINT type;
};

// A main window and its history window, shown, with the error box caught.
struct Windows {
    explicit Windows(PortListSource ports = {},
                     std::unique_ptr<SerialBackend> backend = CreatePlatformBackend())
        : main(std::move(ports), std::move(backend)), history(main.Handle) {
        main.SetHistoryForm(&history);
        main.ShowCentred();
        SetErrorBoxHookForTests(
            [this](const std::wstring& text, const std::wstring& title, UINT type) {
                boxes.push_back({text, title, type});
            });
    }
    ~Windows() { SetErrorBoxHookForTests({}); }

    TMainForm main;
    THistoryForm history;
    std::vector<ShownBox> boxes;
};

HWND Field(TMainForm& form, std::string_view name) {
    const std::pair<std::string_view, HWND> fields[] = {
        {"Label1", form.Label1},
        {"Label2", form.Label2},
        {"FindPortButton", form.FindPortButton},
        {"PortNameLabel", form.PortNameLabel},
        {"SpeedButton1", form.SpeedButton1},
        {"ProgressBar", form.ProgressBar},
        {"ProgButton", form.ProgButton},
        {"ExitButton", form.ExitButton},
    };
    for (const auto& [fieldName, handle] : fields) {
        if (fieldName == name) {
            return handle;
        }
    }
    return nullptr;
}

RECT ClientRectIn(HWND control, HWND parent) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void Click(HWND button) {
    SendMessageW(button, BM_CLICK, 0, 0);
}

// A static reports clicks from the mouse only: press and release inside it.
void ClickStatic(HWND control) {
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

std::string Text(HWND window) {
    return ControlText(window);
}

bool Enabled(HWND window) {
    return IsWindowEnabled(window) != FALSE;
}

void DropQuitMessage() {
    MSG message;
    PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

TEST(MainForm, ControlsStandWhereTheTableSaysWithTheirTexts) {
    Windows w;
    const DpiScale scale = ScreenScale();
    RECT client{};
    GetClientRect(w.main.Handle, &client);
    EXPECT_EQ(client.right, scale(434));
    EXPECT_EQ(client.bottom, scale(262));
    const LONG_PTR style = GetWindowLongPtrW(w.main.Handle, GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, 0);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    // The caption shows only in the task bar and the window list: it names the program.
    EXPECT_EQ(Text(w.main.Handle), "Lirandol");

    // Centred on the screen.
    RECT frame{};
    GetWindowRect(w.main.Handle, &frame);
    EXPECT_NEAR(frame.left + frame.right, GetSystemMetrics(SM_CXSCREEN), 2);
    EXPECT_NEAR(frame.top + frame.bottom, GetSystemMetrics(SM_CYSCREEN), 2);

    for (const ControlLayout& layout : kMainFormControls) {
        SCOPED_TRACE(std::string(layout.name));
        const HWND control = Field(w.main, layout.name);
        ASSERT_NE(control, nullptr);
        const RECT rect = ClientRectIn(control, w.main.Handle);
        EXPECT_EQ(rect.left, scale(layout.left));
        EXPECT_EQ(rect.top, scale(layout.top));
        if (!layout.Has(kSizedToText)) {
            EXPECT_EQ(rect.right - rect.left, scale(layout.width));
            EXPECT_EQ(rect.bottom - rect.top, scale(layout.height));
        } else {
            EXPECT_GT(rect.right - rect.left, 0);
        }
        EXPECT_EQ(Text(control), layout.text);
    }
}

TEST(MainForm, AtStartOnlyFindExitAndHelpAreEnabledAndTheBarIsEmpty) {
    Windows w;
    EXPECT_TRUE(Enabled(w.main.FindPortButton));
    EXPECT_TRUE(Enabled(w.main.ExitButton));
    EXPECT_TRUE(Enabled(w.main.SpeedButton1));
    EXPECT_FALSE(Enabled(w.main.ProgButton));
    EXPECT_EQ(SendMessageW(w.main.ProgressBar, PBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(SendMessageW(w.main.ProgressBar, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(Text(w.main.PortNameLabel), "?");
    // Tab order: FindPortButton, ProgButton, ExitButton, ProgressBar.
    EXPECT_EQ(GetNextWindow(w.main.FindPortButton, GW_HWNDNEXT), w.main.ProgButton);
    EXPECT_EQ(GetNextWindow(w.main.ProgButton, GW_HWNDNEXT), w.main.ExitButton);
    EXPECT_EQ(GetNextWindow(w.main.ExitButton, GW_HWNDNEXT), w.main.ProgressBar);
    // The progress bar never takes the focus: Tab from the last button goes round to the first.
    EXPECT_EQ(GetWindowLongPtrW(w.main.ProgressBar, GWL_STYLE) & WS_TABSTOP, 0);
    EXPECT_EQ(GetNextDlgTabItem(w.main.Handle, w.main.ExitButton, FALSE), w.main.FindPortButton);
    EXPECT_EQ(GetNextDlgTabItem(w.main.Handle, w.main.FindPortButton, TRUE), w.main.ExitButton);
}

// The port label's own font, and the text's width in it.
struct LabelFont {
    int height;  // character height, pixels
    std::wstring face;
    int textWidth;
};

LabelFont FontOf(HWND label) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
    LOGFONTW logFont{};
    GetObjectW(font, sizeof logFont, &logFont);
    return {logFont.lfHeight < 0 ? -logFont.lfHeight : logFont.lfHeight, logFont.lfFaceName,
            TextWidthIn(label, font)};
}

TEST(MainForm, ALongPortNameIsDrawnSmallerAndWholeAndEndsBeforeTheHelpButton) {
    Windows w;
    enum class Size { Window, Smaller, Either };
    const DpiScale scale = ScreenScale();
    const LabelFont window = FontOf(w.main.PortNameLabel);
    EXPECT_EQ(window.height, scale(kMainFontHeight));
    const struct {
        const char* text;
        Size size;
    } cases[] = {
        {"?", Size::Window},
        {"COM6...Ok", Size::Window},
        {"ttyUSB9...Ok", Size::Either},    // about as wide as the room: depends on the hinting
        {"ttyACM10...Ok", Size::Smaller},  // at the window's size it runs under the button
        {"ttyUSB-FTDI-A50285BI-if00-port0...Ok", Size::Smaller},
        {"Не найден", Size::Window},
        {"?", Size::Window},  // after a long name, the window's size again
    };
    const RECT button = ClientRectIn(w.main.SpeedButton1, w.main.Handle);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        w.main.SetPortLabelText(c.text);
        const LabelFont font = FontOf(w.main.PortNameLabel);
        const RECT label = ClientRectIn(w.main.PortNameLabel, w.main.Handle);
        EXPECT_EQ(Text(w.main.PortNameLabel), c.text);
        EXPECT_EQ(label.left, scale(240));
        EXPECT_EQ(label.top, scale(88));
        EXPECT_EQ(label.right - label.left, font.textWidth);  // shown whole
        EXPECT_LE(label.right + scale(kLabelClearance), button.left);
        EXPECT_EQ(font.face, window.face);
        if (c.size == Size::Window) {
            EXPECT_EQ(font.height, window.height);
        } else if (c.size == Size::Smaller) {
            EXPECT_LT(font.height, window.height);
        }
    }
}

TEST(HistoryForm, TheHelpButtonShowsOneHistoryWindowCentredOverTheMainOne) {
    Windows w;
    SetFocus(w.main.FindPortButton);
    EXPECT_FALSE(IsWindowVisible(w.history.Handle));
    ClickStatic(w.main.SpeedButton1);
    EXPECT_TRUE(IsWindowVisible(w.history.Handle));
    ClickStatic(w.main.SpeedButton1);
    EXPECT_TRUE(IsWindowVisible(w.history.Handle));
    EXPECT_EQ(FindWindowExW(nullptr, w.history.Handle, L"THistoryForm", nullptr), nullptr);

    EXPECT_NE(GetFocus(), w.main.SpeedButton1);  // the speed button never takes the focus
    EXPECT_EQ(GetFocus(), w.history.Memo1);      // the memo has it, as the window opens
    EXPECT_EQ(Text(w.history.Handle), kHistoryFormLayout.caption);
    const DpiScale scale = ScreenScale();
    RECT client{};
    GetClientRect(w.history.Handle, &client);
    EXPECT_EQ(client.right, scale(428));
    EXPECT_EQ(client.bottom, scale(295));
    RECT main{}, history{};
    GetWindowRect(w.main.Handle, &main);
    GetWindowRect(w.history.Handle, &history);
    EXPECT_NEAR(history.left + history.right, main.left + main.right, 2);
    EXPECT_NEAR(history.top + history.bottom, main.top + main.bottom, 2);

    const RECT memo = ClientRectIn(w.history.Memo1, w.history.Handle);
    EXPECT_EQ(memo.left, scale(8));
    EXPECT_EQ(memo.top, scale(8));
    EXPECT_EQ(memo.right - memo.left, scale(410));
    EXPECT_EQ(memo.bottom - memo.top, scale(277));
    const LONG_PTR memoStyle = GetWindowLongPtrW(w.history.Memo1, GWL_STYLE);
    EXPECT_NE(memoStyle & WS_VSCROLL, 0);
    EXPECT_NE(memoStyle & ES_MULTILINE, 0);
    EXPECT_EQ(memoStyle & ES_READONLY, 0);
    EXPECT_EQ(memoStyle & ES_AUTOHSCROLL, 0);  // word wrap
}

TEST(HistoryForm, ClosingOnlyHidesItAndKeepsWhatWasTyped) {
    Windows w;
    std::string expected;
    for (char c : HistoryText()) {
        if (c == '\n') {
            expected += '\r';
        }
        expected += c;
    }
    EXPECT_EQ(Text(w.history.Memo1), expected);
    EXPECT_EQ(SendMessageW(w.history.Memo1, EM_GETLINECOUNT, 0, 0) >= 74, true);

    w.history.Show();
    SendMessageW(w.history.Memo1, EM_SETSEL, 0, 0);
    SendMessageW(w.history.Memo1, EM_REPLACESEL, TRUE,
                 reinterpret_cast<LPARAM>(Utf8ToWide("Заметка. ").c_str()));
    SendMessageW(w.history.Handle, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(w.history.Handle));
    EXPECT_FALSE(IsWindowVisible(w.history.Handle));
    SetFocus(w.main.FindPortButton);
    ClickStatic(w.main.SpeedButton1);
    EXPECT_TRUE(IsWindowVisible(w.history.Handle));
    EXPECT_EQ(GetFocus(), w.history.Memo1);
    EXPECT_EQ(Text(w.history.Memo1), "Заметка. " + expected);
}

TEST(MainForm, ASearchFindsTheAcceptorAndARunProgramsIt) {
    Windows w;
    Click(w.main.FindPortButton);  // runs the whole search before it returns
    EXPECT_THAT(w.boxes, testing::IsEmpty());
    EXPECT_EQ(Text(w.main.PortNameLabel), "COM6...Ok");
    EXPECT_TRUE(Enabled(w.main.ProgButton));
    EXPECT_TRUE(Enabled(w.main.FindPortButton));
    const RECT label = ClientRectIn(w.main.PortNameLabel, w.main.Handle);
    EXPECT_GT(label.right - label.left, ScreenScale()(13));  // grew with its text

    Click(w.main.ProgButton);
    EXPECT_THAT(w.boxes, testing::IsEmpty());
    EXPECT_EQ(SendMessageW(w.main.ProgressBar, PBM_GETRANGE, FALSE, 0), 186);
    EXPECT_EQ(SendMessageW(w.main.ProgressBar, PBM_GETPOS, 0, 0), 186);
    EXPECT_TRUE(Enabled(w.main.ProgButton));
    EXPECT_TRUE(Enabled(w.main.ExitButton));
    EXPECT_FALSE(w.main.eu2ComPort.Connected());
}

TEST(MainForm, ASearchOverSilentPortsSaysNotFound) {
    Windows w([](std::vector<std::string>& list) { list = {"COM5"}; });
    Click(w.main.FindPortButton);
    EXPECT_THAT(w.boxes, testing::IsEmpty());
    EXPECT_EQ(Text(w.main.PortNameLabel), "Не найден");
    EXPECT_FALSE(Enabled(w.main.ProgButton));
}

TEST(ErrorBox, AMissingPortEndsTheSearchInTheErrorBoxAndTheWindowCarriesOn) {
    Windows w([](std::vector<std::string>& list) { list = {"COM9"}; });
    Click(w.main.FindPortButton);
    ASSERT_EQ(w.boxes.size(), 1U);
    EXPECT_EQ(WideToUtf8(w.boxes[0].text), "Попытка открыть несуществующий COM-порт.");
    // The executable's name up to its first full stop; its first letter is kept as it is.
    EXPECT_EQ(WideToUtf8(w.boxes[0].title), "win32_ui_tests");
    EXPECT_EQ(w.boxes[0].type, static_cast<UINT>(MB_ICONERROR | MB_OK));
    EXPECT_TRUE(IsWindow(w.main.Handle));
    EXPECT_TRUE(Enabled(w.main.FindPortButton));
}

TEST(ErrorBox, ABusyPortIsShownWithItsFullStop) {
    // Wine lets a second program open a port that one holds, so the refusal is scripted.
    auto line = std::make_shared<test::ScriptedLine>();
    line->FailOn(test::BackendOp::OpenDevice, ComError::Busy, 1, ERROR_ACCESS_DENIED);
    Windows w([](std::vector<std::string>& list) { list = {"COM3"}; },
              std::make_unique<test::ScriptedBackend>(line));
    Click(w.main.FindPortButton);
    ASSERT_EQ(w.boxes.size(), 1U);
    EXPECT_EQ(WideToUtf8(w.boxes[0].text), "Порт занят другой программой.");
    EXPECT_TRUE(Enabled(w.main.FindPortButton));
}

TEST(MainForm, ExitClickedDuringASearchClosesTheWindowOnceTheSearchIsOver) {
    Windows w([](std::vector<std::string>& list) { list = {"COM5"}; });
    // Waiting in the queue, it is handled when the search lets pending messages run.
    PostMessageW(w.main.ExitButton, BM_CLICK, 0, 0);
    Click(w.main.FindPortButton);
    EXPECT_FALSE(IsWindow(w.main.Handle));
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    DropQuitMessage();
}

}  // namespace
}  // namespace lirandol
