// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/SlowOpen.h"

namespace lirandol {

std::string OpeningText(const std::string& name) {
    return "Открытие " + name + "...";
}

SlowOpenNotice::SlowOpenNotice(TBComPort& port, MainView& view, const std::string& name,
                               bool restoreLabel)
    : port_(port), view_(view), restoreLabel_(restoreLabel) {
    // The port calls this on each wait of a slow open. Only the first call saves the label and
    // shows the notice, and every call keeps the window painted. `name` is captured by copy, so it
    // outlives the argument.
    port_.OnOpenWait = [this, name] {
        if (!shown_) {
            shown_ = true;
            before_ = view_.PortLabelText();
            view_.SetPortLabelText(OpeningText(name));
        }
        view_.KeepPainted();
    };
}

SlowOpenNotice::~SlowOpenNotice() {
    // Cleared first, so the port never calls back into this object once it is gone.
    port_.OnOpenWait = nullptr;
    if (restoreLabel_ && shown_) {
        view_.SetPortLabelText(before_);
    }
}

}  // namespace lirandol
