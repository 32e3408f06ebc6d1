// SPDX-License-Identifier: GPL-3.0-or-later
// A terminal's bells rung on a thread of their own. Terminals ring bells that come closer than
// about 0.2 s as one, so bells are rung apart; whoever asks for them (the station's loop, which
// tells every event) goes on at once instead of waiting out the gaps.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace lirandol::cli {

class BellRinger {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // How the ringer's thread waits until the next bell may ring; tests hold it there.
    using WaitUntil = std::function<void(TimePoint)>;

    // The gap kept between two bells.
    static constexpr std::chrono::milliseconds kGap{250};

    // `ring` rings one bell; it is called on the ringer's thread, one call at a time.
    explicit BellRinger(std::function<void()> ring, WaitUntil waitUntil = {});
    // Rings the bells still asked for, then ends the thread.
    ~BellRinger();
    BellRinger(const BellRinger&) = delete;
    BellRinger& operator=(const BellRinger&) = delete;

    // Asks for `bells` more bells and returns at once. The thread starts with the first bells;
    // where the system gives none, they are rung here at once, with no gap.
    void Ring(int bells);
    // Waits until every bell asked for has rung.
    void RingOut();

  private:
    void RingOnItsThread();

    std::function<void()> ring_;
    WaitUntil waitUntil_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;       // bells asked for and not rung yet
    bool ringing_ = false;  // the thread is between taking a bell and having rung it
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace lirandol::cli
