// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/NoDisplay.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace lirandol {

namespace {

// The exit status for a missing or unusable display; the help's exit-status table lists it as 1.
constexpr int kExitNoDisplay = 1;

// A message Qt gave while the guard was held. The context's strings are Qt's own literals, which
// outlive the guard.
struct HeldMessage {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};

// Guards the held messages, because Qt can log from any of its threads while the guard is in
// place.
std::mutex heldLock;
std::vector<HeldMessage> held;
// The handler that was installed before the guard, put back when the guard is released.
QtMessageHandler previous = nullptr;

[[noreturn]] void SayNoDisplayAndExit() {
    std::fprintf(stderr, "%s\n", NoDisplayMessage());
    std::fflush(stderr);
    std::_Exit(kExitNoDisplay);  // mid-way through Qt's start-up: nothing of it is to be undone
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // A fatal message during start-up, such as a platform plugin that cannot load, is answered
    // with the one line instead of Qt's text and abort.
    if (type == QtFatalMsg) {
        SayNoDisplayAndExit();
    }
    const std::lock_guard<std::mutex> lock(heldLock);
    // Only the context's pointers are stored, not copies of the strings they point to.
    held.push_back({type, context.file, context.line, context.function, context.category, text});
}

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as not named.
    return value != nullptr && *value != '\0';
}

}  // namespace

const char* NoDisplayMessage() {
    return "lirandol: нет дисплея для окна программы (не задан или недоступен DISPLAY); "
           "без окна работает lirandol-cli";
}

NoDisplayGuard::NoDisplayGuard() {
    // Only when all three are unset does the program end here, before QApplication is made; any
    // one of them lets Qt try.
    if (!Named("DISPLAY") && !Named("WAYLAND_DISPLAY") && !Named("QT_QPA_PLATFORM")) {
        SayNoDisplayAndExit();
    }
    previous = qInstallMessageHandler(HoldMessage);
}

NoDisplayGuard::~NoDisplayGuard() {
    // The previous handler goes back first: otherwise the replayed messages would reach
    // HoldMessage again and be held a second time.
    qInstallMessageHandler(previous);
    std::vector<HeldMessage> messages;
    {
        const std::lock_guard<std::mutex> lock(heldLock);
        // The messages are swapped out under the lock and printed after it is released.
        messages.swap(held);
    }
    for (const HeldMessage& message : messages) {
        const QMessageLogContext context(message.file, message.line, message.function,
                                         message.category);
        qt_message_output(message.type, context, message.text);
    }
}

}  // namespace lirandol
