// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 main and history window in this process, under wine, driven through window messages:
// the window contract's driver, and the fixture of the Win32 front end's own window tests. The
// ports behind it are those scripts/run-windows-tests.sh puts there: COM5 (silent) and COM6 (an
// acceptor) as virtual acceptors, the machine's own serial ports hidden from the list.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/ScriptedBackend.h"
#include "tests/ui/contract/WindowContract.h"
#include "ui/win32/HistoryUnit.h"
#include "ui/win32/MainUnit.h"

namespace lirandol::test {

class Win32WindowDriver final : public WindowDriver {
  public:
    Win32WindowDriver();
    ~Win32WindowDriver() override;
    Win32WindowDriver(const Win32WindowDriver&) = delete;
    Win32WindowDriver& operator=(const Win32WindowDriver&) = delete;

    std::string AcceptorPort() override { return "COM6"; }
    std::string SilentPort() override { return "COM5"; }
    std::string MissingPort() override { return "COM9"; }
    std::string BusyPort() override;
    bool Opened(const std::string& port) override;
    void ExpectTheAcceptorHoldsTheImage() override;
    void SetPortList(PortListSource ports) override { ports_ = std::move(ports); }

    int Scaled(int designPixels) override;
    Rect Screen() override;
    Rect Frame(Window window) override;
    Rect Client(Window window) override;
    std::string Caption(Window window) override;
    bool HasTitleBar(Window window) override;
    bool Resizable(Window window) override;
    bool Shown(Window window) override { return IsWindowVisible(Handle(window)) != FALSE; }
    int ShownHistoryWindows() override;
    FontInfo MainWindowFont() override { return Font("FindPortButton"); }
    std::string ApplicationTitle() override { return "win32_ui_tests"; }

    bool Exists(std::string_view control) override { return Control(control) != nullptr; }
    Rect Geometry(std::string_view control) override;
    std::string Text(std::string_view control) override;
    Rect TextExtent(std::string_view control) override;
    FontInfo Font(std::string_view control) override;
    bool Enabled(std::string_view control) override;
    bool Shows(std::string_view control, ControlFlag flag) override;
    int ProgressMinimum() override;
    int ProgressMaximum() override;
    int ProgressPosition() override;
    std::string AsTheMemoHoldsIt(std::string_view text) override;

    void Click(std::string_view control) override;
    void ClickWhenMessagesNextRun(std::string_view control) override;
    bool ShownJustAfterThatClick() override { return shownJustAfterThatClick_; }
    std::string Focused() override;
    void PressKey(Key key) override;
    void PressKeyWhenMessagesNextRun(Key key) override;
    std::string FocusedWhenThatKeyCame() override { return focusedWhenThatKeyCame_; }
    void SetPortLabelText(const std::string& text) override { Main().SetPortLabelText(text); }
    void TypeAtTheStartOfTheMemo(std::string_view text) override;
    bool CloseHistory() override;

    std::vector<ShownBox> Boxes() override { return boxes_; }
    const SearchState& Search() override { return Main().Search(); }
    bool PortOpen() override { return Main().eu2ComPort.Connected(); }
    bool ClosedOnce() override;

    TMainForm& Main() { return windows_->main; }
    THistoryForm& History() { return windows_->history; }
    HWND Control(std::string_view control);

  private:
    // A main window on `backend` and its history window, shown, with the error box caught.
    struct Windows {
        Windows(Win32WindowDriver& driver, std::unique_ptr<SerialBackend> backend);
        ~Windows();
        Windows(const Windows&) = delete;
        Windows& operator=(const Windows&) = delete;

        TMainForm main;
        THistoryForm history;
    };

    HWND Handle(Window window);

    PortListSource ports_;  // empty: the installed serial ports
    std::vector<ShownBox> boxes_;
    std::shared_ptr<ScriptedLine> line_;  // behind the window once BusyPort is asked for
    std::unique_ptr<Windows> windows_;
    HWND poster_ = nullptr;  // a message-only window: its messages run when the window's do
    std::function<void()> queued_;
    bool shownJustAfterThatClick_ = false;
    std::string focusedWhenThatKeyCame_ = "(never)";
};

}  // namespace lirandol::test
