// SPDX-License-Identifier: GPL-3.0-or-later
// A sign of port changes given by the program itself: for ports that it makes and removes on
// its own (virtual acceptors) and for tests.
#pragma once

#include <condition_variable>
#include <mutex>

#include "link/PortWatcher.h"

namespace lirandol {

class PortChangeNotice final : public PortChangeSignal {
  public:
    // Tells the watcher that its ports changed. Any thread may call it.
    void Notify();

    Outcome Wait(std::chrono::milliseconds timeout) override;
    void Wake() override;

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool changed_ = false;
    bool woken_ = false;
};

}  // namespace lirandol
