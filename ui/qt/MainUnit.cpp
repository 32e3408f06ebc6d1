// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/MainUnit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <cstdio>
#include <exception>
#include <utility>

#include "common/ScopeExit.h"
#include "link/PortCommand.h"
#include "operations/ProgrammingRun.h"
#include "ui/ErrorBox.h"
#include "ui/MainFormLayout.h"
#include "ui/qt/FormBuilder.h"
#include "ui/qt/HistoryUnit.h"
#include "ui/qt/QtText.h"
#include "ui/qt/ShowErrorBox.h"
#include "ui/qt/WindowFont.h"

namespace lirandol {

namespace {

// Shown for an error that carries no message of its own.

// The port object keeps a failing notification to itself; nothing is expected to reach here, and
// nothing may leave a queued call of the event loop.
void RunHandOvers(HandOverQueue& queue) {
    try {
        queue.RunPending();
    } catch (const std::exception& error) {
        ShowErrorBox(nullptr, error.what());
    }
}

template <typename Control>
Control* Field(QWidget& form, const char* name) {
    auto* control = form.findChild<Control*>(QString::fromLatin1(name));
    Q_ASSERT(control != nullptr);
    return control;
}

}  // namespace

TMainForm::TMainForm(PortListSource ports, const StopToken* stop, QWidget* parent,
                     std::unique_ptr<SerialBackend> backend)
    : QWidget(parent), eu2ComPort(std::move(backend)), ports_(std::move(ports)), stop_(stop) {
    const double scale = DesignScale();
    ApplyWindowProperties(*this, kMainFormLayout, scale);
    BuildControls(*this, kMainFormLayout, scale);
    Label1 = Field<QLabel>(*this, "Label1");
    Label2 = Field<QLabel>(*this, "Label2");
    FindPortButton = Field<QPushButton>(*this, "FindPortButton");
    PortNameLabel = Field<QLabel>(*this, "PortNameLabel");
    SpeedButton1 = Field<QToolButton>(*this, "SpeedButton1");
    ProgressBar = Field<QProgressBar>(*this, "ProgressBar");
    ProgButton = Field<QPushButton>(*this, "ProgButton");
    ExitButton = Field<QPushButton>(*this, "ExitButton");

    connect(FindPortButton, &QPushButton::clicked, this, &TMainForm::FindPortButtonClick);
    connect(ProgButton, &QPushButton::clicked, this, &TMainForm::ProgButtonClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TMainForm::SpeedButton1Click);
    connect(ExitButton, &QPushButton::clicked, this, &TMainForm::ExitButtonClick);

    ApplyEu2PortSettings(eu2ComPort);
    eu2ComPort.OnRxChar = [this](TBComPort& Sender, int Count) { eu2ComPortRxChar(Sender, Count); };

    // The port's event thread hands its notifications to this thread's queue; a queued call makes
    // the event loop run them. The search and the run also run them in ProcessMessages, and a
    // close runs the one it waits for. The wake-up holds nothing of this window, so it may stay
    // after the window has gone.
    HandOverQueue& queue = eu2ComPort.Owner();
    queue.SetWakeUp([&queue] {
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application, [&queue] { RunHandOvers(queue); }, Qt::QueuedConnection);
        }
    });
}

TMainForm::~TMainForm() {
    try {
        eu2ComPort.Close();
    } catch (const std::exception&) {
        // The port object's own destructor still releases the device.
    }
}

void TMainForm::ShowCentred() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        CentreOver(*this, screen->geometry());
    }
    show();
}

std::string TMainForm::PortLabelText() const {
    return ToStdString(PortNameLabel->text());
}

void TMainForm::SetPortLabelText(const std::string& text) {
    PortNameLabel->setText(ToQString(text));
    SizeLabelToText(*PortNameLabel, kMainFormLayout, DesignScale());
}

void TMainForm::SetFindPortEnabled(bool enabled) {
    SetButtonEnabled(*FindPortButton, enabled);
}

void TMainForm::SetProgEnabled(bool enabled) {
    SetButtonEnabled(*ProgButton, enabled);
}

void TMainForm::SetExitEnabled(bool enabled) {
    SetButtonEnabled(*ExitButton, enabled);
}

void TMainForm::SetButtonEnabled(QPushButton& button, bool enabled) {
    if (!enabled && focusWidget() == &button) {
        // Qt would hand the focus on to the next enabled control, which during a search is
        // "Выход": a second Space, pressed while the search runs, would end the program. The
        // window itself takes it meanwhile, and does nothing with keys. (The window's own focus,
        // which it keeps also while another window is active.)
        setFocus(Qt::OtherFocusReason);
    }
    button.setEnabled(enabled);
}

void TMainForm::FocusAfterAction() {
    // The next step: programming the acceptor just found (or again), else another search.
    QPushButton* next = ProgButton->isEnabled() ? ProgButton : FindPortButton;
    if (next->isEnabled()) {
        next->setFocus(Qt::OtherFocusReason);
    }
}

void TMainForm::SetProgressMax(int maximum) {
    ProgressBar->setMaximum(maximum);
}

void TMainForm::SetProgressPosition(int position) {
    ProgressBar->setValue(position);
    // The run lets no messages run between frames: paint now.
    ProgressBar->repaint();
}

void TMainForm::ProcessMessages() {
    if (!DisplayGone()) {
        QCoreApplication::processEvents();
    }
    eu2ComPort.Owner().RunPending();
}

void TMainForm::KeepPainted() {
    // Paints and answers the window manager; keys and clicks wait for the end of the action.
    if (!DisplayGone()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

template <typename Body>
void TMainForm::RunHandler(Body&& body) {
    const bool closeDue = handlers_.Run(std::forward<Body>(body), [this](std::string_view message) {
        if (DisplayGone()) {
            // No box can be shown: the message goes where the starting terminal sees it.
            std::fprintf(stderr, "lirandol: %s\n",
                         ToQString(ErrorBoxText(message)).toLocal8Bit().constData());
        } else {
            ShowErrorBox(this, message);
        }
    });
    if (DisplayGone()) {
        emit DisplayLost();
    } else if (closeDue) {
        close();
    }
}

void TMainForm::FindPortButtonClick() {
    RunHandler([this] {
        const ScopeExit focus([this] { FocusAfterAction(); });
        SearchContext context{*this, eu2ComPort, clock_, searchState_, ports_, stop_};
        lirandol::FindPortButtonClick(context);
    });
}

void TMainForm::ProgButtonClick() {
    RunHandler([this] {
        const ScopeExit focus([this] { FocusAfterAction(); });
        RunContext context{*this, eu2ComPort, clock_, searchState_, stop_};
        lirandol::ProgButtonClick(context);
    });
}

void TMainForm::SpeedButton1Click() {
    RunHandler([this] {
        if (HistoryForm != nullptr) {
            HistoryForm->ShowOver(*this);
        }
    });
}

void TMainForm::ExitButtonClick() {
    RunHandler([this] { close(); });
}

void TMainForm::eu2ComPortRxChar(TBComPort& Sender, int Count) {
    // An error here (a failed read) is not shown: it goes back to the port object, which then
    // stops notifying for the port that is open.
    lirandol::eu2ComPortRxChar(*this, clock_, searchState_, Sender, Count);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!handlers_.MayCloseNow()) {
        event->ignore();
        return;
    }
    event->accept();
    if (HistoryForm != nullptr) {
        HistoryForm->hide();
    }
    emit Closed();
}

}  // namespace lirandol
