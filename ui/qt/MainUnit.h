// SPDX-License-Identifier: GPL-3.0-or-later
// MainForm: the program's one working window. It holds the controls of the shared table and the
// serial port object eu2ComPort, wires the buttons and the port's receive notification to the
// search and the programming run, and shows every error that leaves a handler in the error box.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "link/TBComPort.h"
#include "operations/Clock.h"
#include "operations/MainView.h"
#include "operations/PortSearch.h"
#include "operations/SearchState.h"
#include "operations/StopToken.h"
#include "ui/HandlerScope.h"

class QCloseEvent;

namespace lirandol {

class THistoryForm;

class TMainForm : public QWidget, public MainView {
    Q_OBJECT

  public:
    // `ports` gives the names the search probes; empty: the installed serial ports. `stop`, when
    // given, stops the search and the run at their next safe point (the session is ending).
    // `backend` is the serial backend of eu2ComPort (tests give a scripted one).
    explicit TMainForm(PortListSource ports = {}, const StopToken* stop = nullptr,
                       QWidget* parent = nullptr,
                       std::unique_ptr<SerialBackend> backend = CreatePlatformBackend());
    // Closes the port first if one is still open.
    ~TMainForm() override;

    // The window the "?" button shows.
    void SetHistoryForm(THistoryForm* historyForm) { HistoryForm = historyForm; }

    // Shown centred on the screen.
    void ShowCentred();

    // Tells whether the display under the window has gone. Once it has, the window processes no
    // Qt events (Qt would end the process at its first look at the broken connection, a port
    // possibly open): the action in progress runs only the port's hand-overs until it stops, an
    // error goes to standard error instead of a box, and DisplayLost is emitted when the handler
    // returns.
    void SetDisplayCheck(std::function<bool()> gone) { displayGone_ = std::move(gone); }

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
    void KeepPainted() override;

    // Event handlers.
    void FindPortButtonClick();
    void ProgButtonClick();
    void SpeedButton1Click();
    void ExitButtonClick();
    void eu2ComPortRxChar(TBComPort& Sender, int Count);

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* FindPortButton;
    QLabel* PortNameLabel;
    QToolButton* SpeedButton1;
    QProgressBar* ProgressBar;
    QPushButton* ProgButton;
    QPushButton* ExitButton;
    TBComPort eu2ComPort;

  signals:
    // The window has closed: the program ends.
    void Closed();
    // A handler has returned with the display gone: the event loop is to end at once.
    void DisplayLost();

  protected:
    // A close asked for while a handler runs (say "Выход" clicked inside the search's message
    // processing) waits until that handler has returned, so the window is never torn down under
    // the code that is using it.
    void closeEvent(QCloseEvent* event) override;

  private:
    // Runs a handler's body: an error that leaves it is shown in the error box, and a close asked
    // for meanwhile happens once the outermost handler has returned.
    template <typename Body>
    void RunHandler(Body&& body);
    bool DisplayGone() const { return displayGone_ && displayGone_(); }
    // Enables or disables one of the buttons; a button that loses the focus by being disabled
    // leaves it with the window, not with the next button.
    void SetButtonEnabled(QPushButton& button, bool enabled);
    // After a search or a run: the focus on "Прошить" when it is enabled, else on "Найти порт".
    void FocusAfterAction();

    THistoryForm* HistoryForm = nullptr;
    SystemClock clock_;
    SearchState searchState_;
    PortListSource ports_;
    const StopToken* stop_;
    HandlerScope handlers_;
    std::function<bool()> displayGone_;
};

}  // namespace lirandol
