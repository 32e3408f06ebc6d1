// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/ConsoleView.h"

#include <cstdio>

#include "cli/args/PortNames.h"
#include "cli/output/ProgressBar.h"

namespace lirandol::cli {

ConsoleView::ConsoleView(std::ostream& out, std::ostream& progress, bool showProgress,
                         HandOverQueue& queue)
    : out_(out), progress_(progress), showProgress_(showProgress), queue_(queue) {}

void ConsoleView::SetProgressMax(int maximum) {
    // A new run starts the frame count and the clock again, so FramesSent and the elapsed seconds
    // are about this run alone.
    progressMax_ = maximum;
    framesSent_ = 0;
    runStart_ = std::chrono::steady_clock::now();
}

void ConsoleView::SetProgressPosition(int position) {
    // Position 0 is the first frame sent: position 5 means 6 frames.
    framesSent_ = position + 1;  // positions 0..max, one per frame sent
    // The listener is told before the display check, so frames are counted even when no progress
    // is drawn.
    if (framesTold_) {
        framesTold_(static_cast<std::size_t>(framesSent_));
    }
    if (!showProgress_ || progressMax_ <= 0) {
        return;
    }
    // A maximum of 186 gives a total of 187 frames.
    const int total = progressMax_ + 1;  // positions 0..max, one per frame sent
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart_).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, " кадров, %.1f с", seconds);
    // The leading '\r' makes each draw overwrite the last one on the same line; the newline waits
    // for FinishProgress.
    progress_ << "\rПрошивка " << ProgressBar(position + 1, total) << elapsed << std::flush;
    progressDrawn_ = true;
}

void ConsoleView::ProcessMessages() {
    // Queued handovers run first, so a label they set is printed in this same call.
    queue_.RunPending();
    ShowLabel();
}

void ConsoleView::ShowLabel() {
    // Both strings start as "?", so the placeholder itself is never printed; only real changes
    // are.
    if (label_ != shownLabel_) {
        out_ << PrintableName(label_) << '\n' << std::flush;
        shownLabel_ = label_;
    }
}

void ConsoleView::FinishProgress() {
    // The newline is written only when a line was drawn, and the flag is reset so a second call
    // adds none.
    if (progressDrawn_) {
        progress_ << '\n' << std::flush;
        progressDrawn_ = false;
    }
}

}  // namespace lirandol::cli
