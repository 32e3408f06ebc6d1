#include "ui/qt/HistoryUnit.h"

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
        CentreOver(*this, mainForm.frameGeometry());
        show();
        // Once shown, its frame (title bar and border) is known: centre the whole window.
        CentreOver(*this, mainForm.frameGeometry());
    }
    raise();
    activateWindow();
}

}  // namespace lirandol
