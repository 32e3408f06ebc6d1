// SPDX-License-Identifier: GPL-3.0-or-later
// The box every error that leaves an event handler ends in: modal, the error icon, one OK
// button, the message with its full stop under the application's title. The program then goes on.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string_view>

namespace lirandol {

// Shows the box for `message` over `parent` and returns when the user has closed it.
void ShowErrorBox(QWidget* parent, std::string_view message);

// Tests put this in place of the modal box; it gets the title and the text the box would show.
using ErrorBoxHook = std::function<void(const QString& title, const QString& text)>;
void SetErrorBoxHook(ErrorBoxHook hook);

}  // namespace lirandol
