// SPDX-License-Identifier: GPL-3.0-or-later
// HistoryForm: the version history window. Created hidden; shown, not modal, by the main window's
// "?" button; closing it only hides it, so edits typed into Memo1 stay until the program ends.
#pragma once

#include <windows.h>

namespace lirandol {

class THistoryForm {
  public:
    // `owner`: the main window, which the history window is shown centred over.
    explicit THistoryForm(HWND owner);
    ~THistoryForm();
    THistoryForm(const THistoryForm&) = delete;
    THistoryForm& operator=(const THistoryForm&) = delete;

    // Shows the window centred over its owner, or brings it to the front if it is shown already.
    void Show();

    HWND Handle = nullptr;
    HWND Memo1 = nullptr;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND owner_;
    HFONT font_ = nullptr;
};

}  // namespace lirandol
