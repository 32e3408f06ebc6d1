// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt main and history window in this process, against virtual acceptors on pseudo-terminals:
// the window contract's driver, and the fixture of the Qt front end's own window tests.
#pragma once

#include <QSignalSpy>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/TBComPort.h"
#include "operations/StopToken.h"
#include "sim/VirtualAcceptor.h"
#include "tests/ui/contract/WindowContract.h"
#include "ui/qt/HistoryUnit.h"
#include "ui/qt/MainUnit.h"

namespace lirandol::test {

// Owns the acceptors, both forms and the error-box hook for one test; the contract reads the
// windows through the overrides, and the Qt front end's own tests may also reach the public fields
// directly.
class QtWindowDriver final : public WindowDriver {
  public:
    // `stop`: the main window's stop token (the session's end), if any.
    explicit QtWindowDriver(const StopToken* stop = nullptr);
    ~QtWindowDriver() override;

    std::string AcceptorPort() override { return acceptor.PortName(); }
    std::string SilentPort() override { return silent.PortName(); }
    // A port name served by neither acceptor.
    std::string MissingPort() override { return "ttyS4095"; }
    std::string BusyPort() override;
    bool Opened(const std::string& port) override;
    void ExpectTheAcceptorHoldsTheImage() override;
    // Replaces the list the form's lister forwards to, for every later search.
    void SetPortList(PortListSource ports) override { ports_ = std::move(ports); }

    int Scaled(int designPixels) override;
    Rect Screen() override;
    Rect Frame(Window window) override;
    Rect Client(Window window) override;
    std::string Caption(Window window) override;
    bool HasTitleBar(Window window) override;
    bool Resizable(Window window) override;
    bool Shown(Window window) override { return Of(window).isVisible(); }
    int ShownHistoryWindows() override;
    FontInfo MainWindowFont() override;
    std::string ApplicationTitle() override { return "ui_qt_device_tests"; }

    bool Exists(std::string_view control) override { return Widget(control) != nullptr; }
    Rect Geometry(std::string_view control) override;
    std::string Text(std::string_view control) override;
    Rect TextExtent(std::string_view control) override;
    FontInfo Font(std::string_view control) override;
    bool Enabled(std::string_view control) override { return Widget(control)->isEnabled(); }
    bool Shows(std::string_view control, ControlFlag flag) override;
    int ProgressMinimum() override { return form.ProgressBar->minimum(); }
    int ProgressMaximum() override { return form.ProgressBar->maximum(); }
    int ProgressPosition() override { return form.ProgressBar->value(); }
    // Text typed into the memo reads back unchanged on this front end.
    std::string AsTheMemoHoldsIt(std::string_view text) override { return std::string(text); }

    void Click(std::string_view control) override;
    void ClickWhenMessagesNextRun(std::string_view control) override;
    // False until a click queued by ClickWhenMessagesNextRun has run.
    bool ShownJustAfterThatClick() override { return shownJustAfterThatClick_; }
    std::string Focused() override;
    void PressKey(Key key) override;
    void PressKeyWhenMessagesNextRun(Key key) override;
    std::string FocusedWhenThatKeyCame() override { return focusedWhenThatKeyCame_; }
    void SetPortLabelText(const std::string& text) override { form.SetPortLabelText(text); }
    void TypeAtTheStartOfTheMemo(std::string_view text) override;
    // True when the history window accepted the close.
    bool CloseHistory() override { return history.close(); }

    // A copy of the boxes recorded so far.
    std::vector<ShownBox> Boxes() override { return boxes; }
    const SearchState& Search() override { return form.Search(); }
    bool PortOpen() override { return form.eu2ComPort.Connected(); }
    // True only when Closed was emitted exactly once and the form is no longer visible.
    bool ClosedOnce() override { return closed.count() == 1 && !form.isVisible(); }

    // nullptr when the form has no control of that name.
    QWidget* Widget(std::string_view control);

    // The acceptors are declared before form, so they are built before it and destroyed after it.
    VirtualAcceptor acceptor;
    VirtualAcceptor silent;  // a port on which nothing answers
    std::vector<ShownBox> boxes;
    TMainForm form;
    // Declared after form because it is built with the form as its parent.
    THistoryForm history{&form};
    // Counts every Closed signal the form emits from construction on.
    QSignalSpy closed{&form, &TMainForm::Closed};

  private:
    QWidget& Of(Window window);

    PortListSource ports_;
    // Set by BusyPort() and closed by the destructor.
    std::unique_ptr<TBComPort> holder_;  // another program's hold on a port
    bool shownJustAfterThatClick_ = false;
    // "(never)" tells a key that was never sent apart from one sent with no control focused, which
    // gives an empty name.
    std::string focusedWhenThatKeyCame_ = "(never)";
};

}  // namespace lirandol::test
