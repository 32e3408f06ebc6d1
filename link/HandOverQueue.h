// SPDX-License-Identifier: GPL-3.0-or-later
// Calls handed from a port object's event thread to the thread that owns the port object. The
// event thread posts a call and blocks until the owner has run it; the owner runs pending calls
// when it processes its messages and while it waits inside a close. Each owning thread has its own
// queue, so port objects on different threads never share one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace lirandol {

class HandOverQueue {
  public:
    using Call = std::function<void()>;

    // The queue of the calling thread, created on first use and kept for the thread's life.
    static HandOverQueue& ForCurrentThread();

    HandOverQueue() = default;
    // Drops what is still pending and waits until every poster has returned.
    ~HandOverQueue();
    HandOverQueue(const HandOverQueue&) = delete;
    HandOverQueue& operator=(const HandOverQueue&) = delete;

    // Called from the posting thread each time a call is posted, so that an event loop wakes and
    // runs RunPending (Qt: a queued call to the GUI thread; Win32: a posted message). None by
    // default: the command line and tests run pending calls themselves.
    void SetWakeUp(std::function<void()> wakeUp);

    // Event thread: posts `call` and blocks until the owner has run it (or until its queue
    // has gone with its thread). Returns whether the call ran. Never called by the owner itself.
    bool PostAndWait(Call call);

    // Owner: runs every call posted so far, in order; exceptions from a call are the caller's
    // business (the port object catches its own).
    void RunPending();

    // Owner: runs posted calls as they come until `done()` is true; `done` is checked first, after
    // every call and whenever Notify is called. It blocks while there is nothing to run, without
    // polling. `done` runs without the queue's lock held. A call that throws ends the wait with
    // its exception.
    void RunUntil(const std::function<bool()>& done);

    // Owner: blocks, running nothing, until a call is pending, `deadline` has passed or `done()`
    // is true; `done` is checked first and whenever Notify is called, without the queue's lock.
    // Returns whether a call is pending (then run it with RunPending). It never polls.
    bool WaitForPending(std::chrono::steady_clock::time_point deadline,
                        const std::function<bool()>& done);

    // Any thread: wakes a RunUntil or a WaitForPending so that it checks its condition again.
    void Notify();

    bool HasPending() const;

  private:
    // Releases every pending call without running it; its poster gets false.
    void DropPending();
    struct Pending;
    void RunOne(const std::shared_ptr<Pending>& pending);

    mutable std::mutex mutex_;
    // One condition for every change: a call posted, a call finished, Notify, a poster leaving.
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Pending>> pending_;
    std::function<void()> wakeUp_;
    std::uint64_t notifications_ = 0;  // counts Notify calls, so that RunUntil misses none
    int posters_ = 0;                  // threads inside PostAndWait
};

}  // namespace lirandol
