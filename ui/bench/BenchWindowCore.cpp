// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bench/BenchWindowCore.h"

#include <utility>

namespace lirandol {

BenchWindowCore::BenchWindowCore(const BenchOptions& options, BenchSetup setup,
                                 BenchWindowCalls calls)
    : calls_(std::move(calls)) {
    // posted_ lets only the first wake after a Refresh post a call. Later wakes ride on the redraw
    // already waiting.
    session_ = std::make_unique<BenchSession>(
        options,
        [this] {
            // From the station's threads: one redraw waits at a time.
            if (!posted_.exchange(true)) {
                calls_.post();
            }
        },
        std::move(setup));
}

BenchWindowCore::~BenchWindowCore() {
    // The session's destructor interrupts and joins the station, so no wake reaches calls_ once
    // this returns.
    session_.reset();
}

void BenchWindowCore::Refresh(const std::function<void(BenchSound)>& play) {
    // posted_ is cleared before Update, so a wake that comes during Update posts a fresh Refresh
    // rather than being lost.
    posted_ = false;
    session_->Update(play);
    calls_.draw();
    if (closing_ && session_->Ended()) {
        calls_.close();
    }
}

void BenchWindowCore::Stop() {
    session_->Stop();
    calls_.draw();
}

// Each refused close is one more Stop. A second close without interrupt makes stops 2 and
// interrupts the runs. With interrupt, stops goes from 0 to 2 at once.
bool BenchWindowCore::MayClose(bool interrupt) {
    if (session_->Ended()) {
        return true;
    }
    closing_ = true;
    session_->Stop();
    if (interrupt && session_->StopsAsked() < 2) {
        session_->Stop();
    }
    calls_.draw();
    return false;
}

}  // namespace lirandol
