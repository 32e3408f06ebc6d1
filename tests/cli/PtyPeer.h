// The far end of a plain pseudo-terminal, driven by the test itself rather than by the virtual
// acceptor: it takes in every byte the port is sent, and answers nothing unless told to. Tests of
// what meets the outside world check at least once against it, so that the simulator's
// assumptions are not the only ones.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/PseudoTerminal.h"

namespace lirandol::test {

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
    PtyPeer& operator=(const PtyPeer&) = delete;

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
            pollfd master{pty_.Master(), POLLIN, 0};
            ::poll(&master, 1, 10);
            std::uint8_t buffer[4096];
            // A read that finds nothing waits for what the kernel is still passing on, so once
            // it does, every byte written before is in.
            const ssize_t got = ::read(pty_.Master(), buffer, sizeof buffer);
            std::lock_guard lock(mutex_);
            open_ = (master.revents & POLLHUP) == 0;
            everOpened_ = everOpened_ || open_;
            if (got > 0) {
                received_.insert(received_.end(), buffer, buffer + got);
                closedAndDrained_ = false;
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

    PseudoTerminal pty_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::uint8_t> received_;
    bool closedAndDrained_ = true;
    bool open_ = false;
    bool everOpened_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace lirandol::test
