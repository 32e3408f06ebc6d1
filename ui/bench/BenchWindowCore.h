// SPDX-License-Identifier: GPL-3.0-or-later
// What both bench windows do around their session, whichever toolkit draws them: the station's
// wake-ups folded into one redraw waiting at a time, "Стоп", and a close that waits until the runs
// under way have ended. The window gives it the toolkit's three calls and draws.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "ui/bench/BenchSession.h"

namespace lirandol {

struct BenchWindowCalls {
    // Any thread: makes the window's thread call Refresh soon.
    std::function<void()> post;
    // The window's thread: draws the session's rows and status as they are now.
    std::function<void()> draw;
    // The window's thread: closes the window for good (its runs have ended).
    std::function<void()> close;
};

class BenchWindowCore {
  public:
    // Starts the session at once; `calls` may be called from then on.
    BenchWindowCore(const BenchOptions& options, BenchSetup setup, BenchWindowCalls calls);
    // The session ends (as a second "Стоп" ends it) before the window's calls go.
    ~BenchWindowCore();
    BenchWindowCore(const BenchWindowCore&) = delete;
    BenchWindowCore& operator=(const BenchWindowCore&) = delete;

    // The window's thread, for each posted call: what happened, drawn, each sound handed to
    // `play`; the window closed once a close waits and the runs have ended.
    void Refresh(const std::function<void(BenchSound)>& play);
    // "Стоп", then drawn.
    void Stop();
    // The user (or the system) asks the window to close: true when it may close now. Otherwise
    // it is a "Стоп" (the second at once with `interrupt`, as at the session's end), and the
    // window closes itself once the runs under way have ended.
    bool MayClose(bool interrupt);

    BenchSession& Session() { return *session_; }
    const BenchSession& Session() const { return *session_; }

  private:
    BenchWindowCalls calls_;
    bool closing_ = false;
    std::atomic<bool> posted_{false};
    // Last: it ends, and calls the window no more, before anything else goes.
    std::unique_ptr<BenchSession> session_;
};

}  // namespace lirandol
