// SPDX-License-Identifier: GPL-3.0-or-later
// MainForm: the program's one working window, in plain Win32. It holds the controls of the shared
// table and the serial port object eu2ComPort, wires the buttons and the port's receive
// notification to the search and the programming run, runs the port's hand-over calls from its
// message queue, and shows every error that leaves a handler in the error box.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "link/SerialBackend.h"
#include "link/TBComPort.h"
#include "operations/Clock.h"
#include "operations/MainView.h"
#include "operations/PortSearch.h"
#include "operations/SearchState.h"
#include "ui/HandlerScope.h"

namespace lirandol {

class THistoryForm;

class TMainForm : public MainView {
  public:
    // `ports` gives the names the search probes (empty: the installed serial ports); `backend`
    // is the serial backend of eu2ComPort (tests give a scripted one). Created hidden.
    explicit TMainForm(PortListSource ports = {},
                       std::unique_ptr<SerialBackend> backend = CreatePlatformBackend());
    // Closes the port first if one is still open.
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    void SetHistoryForm(THistoryForm* historyForm) { HistoryForm = historyForm; }
    // Shown centred on the screen.
    void ShowCentred();

    // What the last search found: the port the "Прошить" button programs.
    const SearchState& Search() const { return searchState_; }

    // MainView
    std::string PortLabelText() const override;
    void SetPortLabelText(const std::string& text) override;
    void SetFindPortEnabled(bool enabled) override;
    void SetProgEnabled(bool enabled) override;
    void SetExitEnabled(bool enabled) override;
    void SetProgressMax(int maximum) override;
    void SetProgressPosition(int position) override;
    void ProcessMessages() override;
    void KeepPainted() override { PaintBetweenFrames(); }

    // Event handlers.
    void FindPortButtonClick();
    void ProgButtonClick();
    void SpeedButton1Click();
    void ExitButtonClick();
    void eu2ComPortRxChar(TBComPort& Sender, int Count);

    // Whether `message` was a keyboard message for this window's controls (Tab, Enter, Space),
    // handled as a dialog would; the message loop passes every message through it first.
    bool PreTranslate(MSG& message);

    HWND Handle = nullptr;
    HWND Label1 = nullptr;
    HWND Label2 = nullptr;
    HWND FindPortButton = nullptr;
    HWND PortNameLabel = nullptr;
    HWND SpeedButton1 = nullptr;
    HWND ProgressBar = nullptr;
    HWND ProgButton = nullptr;
    HWND ExitButton = nullptr;
    TBComPort eu2ComPort;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(HWND control, int notification);
    // Whether `message` is Enter pressed on one of the push buttons; presses it if so.
    bool PressedWithEnter(const MSG& message);
    // Runs a handler's body: an error that leaves it is shown in the error box, and a close
    // asked for meanwhile happens once the outermost handler has returned.
    template <typename Body>
    void RunHandler(Body&& body);
    void RequestClose();
    void RunHandOvers();
    // A label text that would reach the help button is drawn in a smaller size of the window
    // font, so that it is shown whole and ends before the button.
    void FitPortLabelFont();
    // Between the frames of a run: the windows are painted, nothing else runs.
    void PaintBetweenFrames();

    THistoryForm* HistoryForm = nullptr;
    SystemClock clock_;
    SearchState searchState_;
    PortListSource ports_;
    HFONT mainFont_ = nullptr;
    HFONT smallFont_ = nullptr;
    HFONT portLabelFont_ = nullptr;  // the port label's own smaller font, while it needs one
    HandlerScope handlers_;
    bool destroying_ = false;  // destroyed with this object, not closed: the loop goes on
};

// Runs the message loop until the main window is destroyed; returns the exit code.
int RunMessageLoop(TMainForm& mainForm);

}  // namespace lirandol
