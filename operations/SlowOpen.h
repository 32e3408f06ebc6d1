// SPDX-License-Identifier: GPL-3.0-or-later
// What the window does while the system holds an open up (a Bluetooth port looking for its
// device, for up to half a minute): it says which port it is opening and stays painted.
#pragma once

#include <string>

#include "link/TBComPort.h"
#include "operations/MainView.h"

namespace lirandol {

// The label while an open of `name` is slow: "Открытие COM4...".
std::string OpeningText(const std::string& name);

// While it lives, a slow open of `port` shows OpeningText(name) in the label once and keeps the
// window painted (MainView::KeepPainted) until the open ends. With `restoreLabel`, the label's
// text from before comes back when it ends, if the open changed it.
class SlowOpenNotice {
  public:
    SlowOpenNotice(TBComPort& port, MainView& view, const std::string& name, bool restoreLabel);
    ~SlowOpenNotice();
    SlowOpenNotice(const SlowOpenNotice&) = delete;
    SlowOpenNotice& operator=(const SlowOpenNotice&) = delete;

  private:
    TBComPort& port_;
    MainView& view_;
    std::string before_;
    bool restoreLabel_;
    bool shown_ = false;
};

}  // namespace lirandol
