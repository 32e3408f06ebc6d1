// SPDX-License-Identifier: GPL-3.0-or-later
// The error box: a modal message box with the error icon and one OK button, whose text is the
// error's message under the full-stop rule and whose title is the application's title.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace lirandol {

void ShowErrorBox(HWND owner, std::string_view message);

// The title: from the executable's own file name.
std::string ThisApplicationTitle();

// Tests see the box instead of a person: while set, the hook gets what MessageBoxW would.
using ErrorBoxHook =
    std::function<void(const std::wstring& text, const std::wstring& title, UINT type)>;
void SetErrorBoxHookForTests(ErrorBoxHook hook);

}  // namespace lirandol
