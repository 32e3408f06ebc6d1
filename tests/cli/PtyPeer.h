// SPDX-License-Identifier: GPL-3.0-or-later
// The far end of a plain pseudo-terminal, driven by the test itself rather than by the virtual
// acceptor: it takes in every byte the port is sent, and answers nothing unless told to (then
// with the given bytes a while after each open, as an acceptor that has just been powered). Tests
// of what meets the outside world check at least once against it, so that the simulator's
// assumptions are not the only ones.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/PseudoTerminal.h"

namespace lirandol::test {

// How long after an open the acceptors of the tests answer. The tool clears the port's buffers
// once it has set the port up (the device's order), so an answer that comes before that clear is
// lost; the setup takes a few threads and system calls, which under ThreadSanitizer on a busy
// machine can last tens of milliseconds. A fifth of the probe's second is far beyond that and
// well inside the probe.
inline constexpr std::chrono::milliseconds kAnswerDelay{200};

class PtyPeer {
  public:
    PtyPeer() {
        // The test holds no descriptor of the port: whoever opens it is its only user.
        pty_.CloseSlave();
        thread_ = std::thread([this] { TakeIn(); });
    }
    ~PtyPeer() {
        stop_.store(true);
        thread_.join();
    }
    PtyPeer(const PtyPeer&) = delete;

    // From now on, `reply` is written `delay` after each time the port is opened.
    void AnswerEachOpen(std::vector<std::uint8_t> reply, std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
        replyDelay_ = delay;
    }
    PtyPeer& operator=(const PtyPeer&) = delete;

    // Once `bytes` have come in, the far end goes, as an adapter pulled out: the port is hung up
    // and stays so.
    void HangUpAfter(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        hangUpAfter_ = bytes;
    }

    // `delay` after the port is first opened, the far end goes, as an adapter pulled out while
    // a probe waits: the port is hung up and stays so.
    void HangUpAfterOpen(std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        hangUpDelay_ = delay;
    }

    // Answers one byte after each of the first `frames` five-byte frames that come in, as an
    // acceptor that acknowledges some of what it is sent.
    void AnswerFrames(std::size_t frames) {
        std::lock_guard lock(mutex_);
        framesToAnswer_ = frames;
    }

    std::string PortName() const { return pty_.PortName(); }
    const std::string& DevicePath() const { return pty_.SlavePath(); }

    std::vector<std::uint8_t> Received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    void Forget() {
        std::lock_guard lock(mutex_);
        received_.clear();
    }

    // Waits until at least `count` bytes have come, or `timeout` has passed.
    bool WaitForBytes(std::size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
    }

    // Waits until someone has the port open.
    bool WaitUntilOpen(std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return open_; });
    }
    bool EverOpened() const {
        std::lock_guard lock(mutex_);
        return everOpened_;
    }

    // Waits until no descriptor of the port is open any more and everything sent before has
    // been taken in.
    bool WaitUntilClosed(std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return closedAndDrained_; });
    }

  private:
    void TakeIn() {
        while (!stop_.load()) {
            if (HungUp()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            pollfd master{pty_.Master(), POLLIN, 0};
            ::poll(&master, 1, 10);
            std::uint8_t buffer[4096];
            // A read that finds nothing waits for what the kernel is still passing on, so once
            // it does, every byte written before is in.
            const ssize_t got = ::read(pty_.Master(), buffer, sizeof buffer);
            std::lock_guard lock(mutex_);
            const bool wasOpen = open_;
            open_ = (master.revents & POLLHUP) == 0;
            everOpened_ = everOpened_ || open_;
            AnswerIfDue(wasOpen);
            if (hangUpAt_ && std::chrono::steady_clock::now() >= *hangUpAt_) {
                pty_.CloseMaster();
                hungUp_ = true;
                closedAndDrained_ = true;
                changed_.notify_all();
                continue;
            }
            if (got > 0) {
                // Taken in up to the hang-up: what the line carried before the pull-out.
                std::size_t take = static_cast<std::size_t>(got);
                if (hangUpAfter_) {
                    take =
                        std::min(take, *hangUpAfter_ - std::min(*hangUpAfter_, received_.size()));
                }
                received_.insert(received_.end(), buffer, buffer + take);
                closedAndDrained_ = false;
                AnswerFramesIn();
                if (hangUpAfter_ && received_.size() >= *hangUpAfter_) {
                    pty_.CloseMaster();
                    hungUp_ = true;
                    closedAndDrained_ = true;
                    changed_.notify_all();
                    continue;
                }
            } else {
                closedAndDrained_ = (master.revents & POLLHUP) != 0;
            }
            changed_.notify_all();
            if (got <= 0 && (master.revents & POLLHUP) != 0) {
                // Nobody has the port open: the hang-up stands and poll would not wait.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    bool HungUp() const {
        std::lock_guard lock(mutex_);
        return hungUp_;
    }

    // Under the lock: a byte back for each whole frame taken in, while frames are to be answered.
    void AnswerFramesIn() {
        while (framesAnswered_ < framesToAnswer_ && received_.size() >= (framesAnswered_ + 1) * 5) {
            const std::uint8_t answer = 0x06;
            if (::write(pty_.Master(), &answer, 1) < 0) {
                return;
            }
            ++framesAnswered_;
        }
    }

    // Under the lock: arms the answer at an open, writes it once it is due, drops it at a close.
    void AnswerIfDue(bool wasOpen) {
        const auto now = std::chrono::steady_clock::now();
        if (open_ && !wasOpen && hangUpDelay_ && !hangUpAt_) {
            hangUpAt_ = now + *hangUpDelay_;
        }
        if (!open_) {
            answerAt_.reset();
        } else if (!wasOpen && !reply_.empty()) {
            answerAt_ = now + replyDelay_;
        } else if (answerAt_ && now >= *answerAt_) {
            answerAt_.reset();
            if (::write(pty_.Master(), reply_.data(), reply_.size()) < 0) {
                return;  // the port went meanwhile: nobody to answer
            }
        }
    }

    PseudoTerminal pty_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::uint8_t> received_;
    bool closedAndDrained_ = true;
    bool open_ = false;
    bool everOpened_ = false;
    std::vector<std::uint8_t> reply_;
    std::chrono::milliseconds replyDelay_{0};
    std::optional<std::chrono::steady_clock::time_point> answerAt_;
    std::optional<std::size_t> hangUpAfter_;
    std::optional<std::chrono::milliseconds> hangUpDelay_;
    std::optional<std::chrono::steady_clock::time_point> hangUpAt_;
    std::size_t framesToAnswer_ = 0;
    std::size_t framesAnswered_ = 0;
    bool hungUp_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace lirandol::test
