// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol: finds an EU2 coin acceptor on the serial ports and writes its coin-data image.
//
//   lirandol                       probes the installed serial ports
//   lirandol --ports NAME,NAME     probes exactly these, in this order
//   lirandol --simulate            starts a virtual acceptor inside and probes only its port
//   lirandol --bench [--ports NAME,NAME | --simulate] [--journal FILE] [--count N]
//                                  the bench window: every acceptor plugged in is programmed
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "process/StandardOutput.h"
#include "process/StopSignals.h"
#include "process/TerminalColumns.h"
#include "process/linux/StandardStreams.h"
#include "sim/VirtualAcceptor.h"
#include "ui/qt/BenchDisplayEnd.h"
#include "ui/qt/BenchUnit.h"
#include "ui/qt/DisplayWatch.h"
#include "ui/qt/HistoryUnit.h"
#include "ui/qt/MainUnit.h"
#include "ui/qt/NoDisplay.h"
#include "ui/qt/SessionEnd.h"
#include "ui/qt/StartOptions.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitNoSimulation = 3;
// As when no display can be opened at the start.
constexpr int kExitDisplayLost = 1;

void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    if (!text.endsWith(QLatin1Char('\n'))) {
        std::fputc('\n', stream);
    }
}

void SetIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("lirandol"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LIRANDOL_VERSION));
}

// The help or the version line; standard output that could not take it is an error, as for
// lirandol-cli.
int PrintAnswer(const QString& text) {
    lirandol::StandardOutputCheck output;
    Print(stdout, text);
    if (const std::optional<std::string> failure = output.Failure()) {
        Print(stderr, QStringLiteral("lirandol: ") + QString::fromStdString(*failure));
        return kExitUsage;
    }
    return 0;
}

bool IsAnswer(const lirandol::ParsedStart& start) {
    return start.outcome == lirandol::ParsedStart::Outcome::Help ||
           start.outcome == lirandol::ParsedStart::Outcome::Version;
}

// Ended by a signal: the shell's way of telling it (128 + its number).
int ExitStatus(int status, const lirandol::StopSignals& stopSignals) {
    const int signal = stopSignals.Received();
    return signal != 0 ? lirandol::ExitStatusForSignal(signal) : status;
}

// The bench window, until it is closed and its runs have ended.
int RunBench(const lirandol::StartOptions& start, lirandol::SessionEnd& sessionEnd,
             const lirandol::StopSignals& stopSignals) {
    lirandol::BenchOptions options;
    options.ports = start.ports.value_or(std::vector<std::string>{});
    options.simulate = start.simulate;
    options.journal = start.journal;
    options.count = start.count;
    // The bench's own desktop entry, for the task bar's name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.lirandol.Lirandol.Bench"));
    lirandol::TBenchForm BenchForm(options);
    BenchForm.SetSessionEnd(&sessionEnd.Token());
    QObject::connect(&BenchForm, &lirandol::TBenchForm::Closed, qApp, &QApplication::quit,
                     Qt::QueuedConnection);
    const lirandol::SessionEndWatch watch(sessionEnd, BenchForm);
    const lirandol::BenchDisplayEnd display(BenchForm);
    BenchForm.ShowCentred();
    const int status = QApplication::exec();
    if (stopSignals.Received() == 0 && display.Lost()) {
        Print(stderr, QStringLiteral("lirandol: связь с дисплеем потеряна, программа завершена"));
        return kExitDisplayLost;
    }
    return ExitStatus(status, stopSignals);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Before anything is opened: no port or file may become standard error.
    lirandol::OpenClosedStandardStreams();
    // A session that ends (SIGTERM at log-out, SIGHUP when the starting terminal goes, Ctrl+C
    // there) stops the search or the run at its next safe point and closes the port as usual
    // before the program ends. The signals are watched from before the first thread, so every
    // thread Qt starts holds them back.
    lirandol::SessionEnd sessionEnd;
    const lirandol::StopSignals stopSignals(
        [&sessionEnd](int) { sessionEnd.Request(); },
        "\nlirandol: повторный сигнал, выход без закрытия порта\n");

    // --help, --version and a wrong command line are answered before the GUI starts, so also
    // where no display can be opened.
    {
        QCoreApplication reader(argc, argv);
        SetIdentity();
        const lirandol::ParsedStart early =
            lirandol::ParseStartOptions(reader.arguments(), lirandol::StandardOutputColumns());
        if (IsAnswer(early)) {
            return PrintAnswer(early.text);
        }
        // Told here too, so that also without a display it is the mistake that is told.
        if (early.outcome == lirandol::ParsedStart::Outcome::UsageError &&
            !lirandol::MayHoldQtOptions(reader.arguments())) {
            Print(stderr, lirandol::StartUsageErrorText(early.text));
            return kExitUsage;
        }
    }

    std::optional<lirandol::NoDisplayGuard> noDisplay(std::in_place);
    QApplication application(argc, argv);
    noDisplay.reset();
    SetIdentity();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/share/lirandol.png")));
    // The desktop entry's id (and the AppStream data's): Wayland compositors and task bars find
    // the program's name and icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.lirandol.Lirandol"));
    // Read again now that QApplication has taken out Qt's own options (-platform, -style...).
    const lirandol::ParsedStart start =
        lirandol::ParseStartOptions(QApplication::arguments(), lirandol::StandardOutputColumns());
    if (IsAnswer(start)) {
        return PrintAnswer(start.text);  // asked for beside Qt's own options (-platform...)
    }
    if (start.outcome == lirandol::ParsedStart::Outcome::UsageError) {
        Print(stderr, lirandol::StartUsageErrorText(start.text));
        return kExitUsage;
    }

    if (start.options.bench) {
        return RunBench(start.options, sessionEnd, stopSignals);
    }

    // Made before the windows and removed after them, so the port is closed before its far end
    // goes away.
    std::unique_ptr<lirandol::VirtualAcceptor> acceptor;
    lirandol::PortListSource ports;
    if (start.options.simulate) {
        try {
            acceptor = std::make_unique<lirandol::VirtualAcceptor>();
        } catch (const std::system_error& error) {
            Print(stderr, QStringLiteral("lirandol: не удалось запустить виртуальный "
                                         "монетоприёмник: ") +
                              QString::fromLocal8Bit(error.what()));
            return kExitNoSimulation;
        }
        ports = [name = acceptor->PortName()](std::vector<std::string>& list) { list = {name}; };
    } else if (start.options.ports) {
        ports = [names = *start.options.ports](std::vector<std::string>& list) { list = names; };
    }

    lirandol::TMainForm MainForm(ports, &sessionEnd.Token());
    lirandol::THistoryForm HistoryForm(&MainForm);
    MainForm.SetHistoryForm(&HistoryForm);
    QObject::connect(&MainForm, &lirandol::TMainForm::Closed, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    const lirandol::SessionEndWatch watch(sessionEnd, MainForm);
    // The display going away stops the action in progress as the end of the session does; the
    // window then ends the event loop without looking at the display again.
    lirandol::DisplayWatch display(MainForm, [&sessionEnd] { sessionEnd.Request(); });
    MainForm.SetDisplayCheck([&display] { return display.Lost(); });
    QObject::connect(&MainForm, &lirandol::TMainForm::DisplayLost, &application,
                     [] { QCoreApplication::exit(kExitDisplayLost); });
    MainForm.ShowCentred();
    const int status = QApplication::exec();
    if (stopSignals.Received() != 0) {
        return ExitStatus(status, stopSignals);
    }
    if (display.Lost()) {
        Print(stderr, QStringLiteral("lirandol: связь с дисплеем потеряна, программа завершена"));
        return kExitDisplayLost;
    }
    return status;
}
