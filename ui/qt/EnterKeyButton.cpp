// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/EnterKeyButton.h"

#include <QKeyEvent>

namespace lirandol {

EnterKeyButton::EnterKeyButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // Not a default button: outside a dialog that would only change how the button is drawn.
    setAutoDefault(false);
}

void EnterKeyButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    // A key held down presses the button once: its repeats would start the next step (the run
    // after the search that the first press started) without the user asking.
    if (!event->isAutoRepeat()) {
        click();
    }
}

}  // namespace lirandol
