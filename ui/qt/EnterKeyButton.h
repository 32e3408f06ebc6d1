// SPDX-License-Identifier: GPL-3.0-or-later
// A push button that Enter presses while it has the keyboard focus, as in every dialog on
// Windows and on the desktops that follow it. Space presses it as before.
#pragma once

#include <QPushButton>

class QKeyEvent;

namespace lirandol {

class EnterKeyButton final : public QPushButton {
  public:
    EnterKeyButton(const QString& text, QWidget* parent);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace lirandol
