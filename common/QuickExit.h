// SPDX-License-Identifier: GPL-3.0-or-later
// What must still be done when the process ends at once, without the orderly close of its ports
// and files (a second signal while the first is being dealt with): undo what would outlive the
// process (the exclusive flag of a terminal that another descriptor keeps alive) and write the
// records that can be written without waiting for anyone.
#pragma once

#include <functional>

namespace lirandol {

// An action for the quick exit, registered for as long as this object lives.
class AtQuickExit {
  public:
    // `action` must not wait for another thread (it may run while any other thread is anywhere)
    // and must not throw.
    explicit AtQuickExit(std::function<void()> action);
    // Waits for the action while it runs: what it uses stays there until it is done.
    ~AtQuickExit();
    AtQuickExit(const AtQuickExit&) = delete;
    AtQuickExit& operator=(const AtQuickExit&) = delete;

  private:
    unsigned long long id_;
};

// Runs every registered action, the latest registered first (as the things they release were
// taken: a port opened while a journal was kept is let go before the journal's record is
// written). Called once, just before the process ends at once; registrations and removals on
// other threads wait from then on.
void RunQuickExitActions() noexcept;

}  // namespace lirandol
