// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/HistoryUnit.h"

#include <QMoveEvent>

#include "ui/HistoryFormLayout.h"
#include "ui/HistoryText.h"
#include "ui/qt/FormBuilder.h"
#include "ui/qt/QtText.h"
#include "ui/qt/WindowFont.h"

namespace lirandol {

THistoryForm::THistoryForm(QWidget* owner) : QWidget(owner) {
    const double scale = DesignScale();
    ApplyWindowProperties(*this, kHistoryFormLayout, scale);
    BuildControls(*this, kHistoryFormLayout, scale);
    Memo1 = findChild<QPlainTextEdit*>("Memo1");
    Memo1->setPlainText(ToQString(HistoryText()));
}

void THistoryForm::ShowOver(const QWidget& mainForm) {
    if (!isVisible()) {
        centreOver_ = mainForm.frameGeometry();
        CentreOver(*this, centreOver_);
        show();
        // From an earlier showing, Qt knows the frame (title bar and border) already. The first
        // time, the window manager frames the window only after it is shown: it is centred
        // again, frame and all, once its frame is known (moveEvent).
        CentreOver(*this, centreOver_);
        awaitingFrame_ = frameGeometry().size() == size();
    }
    raise();
    activateWindow();
}

void THistoryForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The window manager has put its frame around the window and placed it: the frame's top
    // left where the window was asked to go, so the window sits lower by half its title bar.
    if (awaitingFrame_ && frameGeometry().size() != size()) {
        awaitingFrame_ = false;
        CentreOver(*this, centreOver_);
    }
}

}  // namespace lirandol
