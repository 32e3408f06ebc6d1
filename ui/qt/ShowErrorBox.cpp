// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/ShowErrorBox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QStringList>

#include "ui/ErrorBox.h"
#include "ui/qt/QtText.h"

namespace lirandol {

namespace {

ErrorBoxHook& Hook() {
    // Function-local static, empty until SetErrorBoxHook gives it a value, so the real box is
    // shown by default.
    static ErrorBoxHook hook;
    return hook;
}

// The title comes from the executable's name as it was started (argv[0]).
QString Title() {
    const QStringList arguments = QCoreApplication::arguments();
    // With no arguments, ApplicationTitle gets an empty string.
    return ToQString(
        ApplicationTitle(arguments.isEmpty() ? std::string() : ToStdString(arguments.first())));
}

}  // namespace

void ShowErrorBox(QWidget* parent, std::string_view message) {
    const QString title = Title();
    const QString text = ToQString(ErrorBoxText(message));
    // When a hook is set, it gets the texts and no modal box opens.
    if (Hook()) {
        Hook()(title, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    // Runs its own event loop until OK is clicked or the box is closed.
    box.exec();
}

void SetErrorBoxHook(ErrorBoxHook hook) {
    Hook() = std::move(hook);
}

}  // namespace lirandol
