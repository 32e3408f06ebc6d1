// SPDX-License-Identifier: GPL-3.0-or-later
// The top of every button handler of the main window, the same for every toolkit: an error that
// leaves the handler is shown in the error box and the program carries on; a close asked for while
// a handler runs (the user clicked "Выход" while a search lets messages run) waits until the
// outermost handler has returned, so that the window is never destroyed under a handler.
#pragma once

#include <exception>
#include <string_view>

namespace lirandol {

inline constexpr std::string_view kUnknownErrorText = "Неизвестная ошибка";

class HandlerScope {
  public:
    // Runs `body`; `showError(message)` shows what it raised. Returns whether a close that was
    // asked for meanwhile is now due.
    template <typename Body, typename ShowError>
    bool Run(Body&& body, ShowError&& showError) {
        ++running_;
        try {
            body();
        } catch (const std::exception& error) {
            showError(std::string_view(error.what()));
        } catch (...) {
            showError(kUnknownErrorText);
        }
        --running_;
        if (running_ == 0 && closeRequested_) {
            closeRequested_ = false;
            return true;
        }
        return false;
    }

    // Whether the window may close now; if not, the close is kept for when the last handler ends.
    bool MayCloseNow() {
        if (running_ > 0) {
            closeRequested_ = true;
            return false;
        }
        return true;
    }

  private:
    int running_ = 0;
    bool closeRequested_ = false;
};

}  // namespace lirandol
