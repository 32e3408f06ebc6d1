// SPDX-License-Identifier: GPL-3.0-or-later
// HistoryForm: the version history window, created hidden at start-up and shown by the main
// window's "?" button. Closing it only hides it, so what the user typed into it stays until the
// program ends.
#pragma once

#include <QPlainTextEdit>
#include <QRect>
#include <QWidget>

namespace lirandol {

class THistoryForm : public QWidget {
    Q_OBJECT

  public:
    // `owner`, when given, is the window this one stays above.
    explicit THistoryForm(QWidget* owner = nullptr);

    // Not modal. A hidden window opens centred over `mainForm`; a shown one comes to the front.
    void ShowOver(const QWidget& mainForm);

    QPlainTextEdit* Memo1;

  protected:
    void moveEvent(QMoveEvent* event) override;

  private:
    // The main window's frame it is to be centred over, until the window manager has framed it.
    QRect centreOver_;
    bool awaitingFrame_ = false;
};

}  // namespace lirandol
