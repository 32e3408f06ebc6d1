// SPDX-License-Identifier: GPL-3.0-or-later
// The far end of plain pseudo-terminals: takes in everything written to them, on a thread of its
// own, so that runs against them never wait for a reader.
#pragma once

#include <sys/epoll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/PseudoTerminal.h"

namespace lirandol::bench {

// Opens one pseudo-terminal per port and drains every master side on one reader thread. The
// `received` counts are written by that thread without a lock, so they are read only after Stop
// has joined it.
class DrainingPeer {
  public:
    // Each master is registered under its index in lines_, which Read uses to find the line again.
    // lines_ is sized here and never resized, so those indexes and the references Read takes stay
    // valid.
    explicit DrainingPeer(int ports) : lines_(static_cast<std::size_t>(ports)) {
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            lines_[i].pty = std::make_unique<PseudoTerminal>();
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = i;
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, lines_[i].pty->Master(), &event);
        }
        // The thread starts only after every master is registered, so its first wait already
        // covers all ports.
        reader_ = std::thread([this] { Read(); });
    }
    // Stop joins the reader before the epoll descriptor it waits on is closed.
    ~DrainingPeer() {
        Stop();
        ::close(epoll_);
    }
    DrainingPeer(const DrainingPeer&) = delete;
    DrainingPeer& operator=(const DrainingPeer&) = delete;

    std::vector<std::string> PortNames() const {
        std::vector<std::string> names;
        for (const Line& line : lines_) {
            names.push_back(line.pty->PortName());
        }
        return names;
    }

    // Bytes taken in, all ports together, once stopped.
    std::size_t StopAndCount() {
        // Joining first makes the reader's last counts visible here and ends any further reads.
        Stop();
        std::size_t bytes = 0;
        for (const Line& line : lines_) {
            bytes += line.received;
        }
        return bytes;
    }

  private:
    struct Line {
        std::unique_ptr<PseudoTerminal> pty;
        std::size_t received = 0;
    };

    // The reader sees stop_ within one 50 ms wait. The joinable check lets StopAndCount and then
    // the destructor both call this.
    void Stop() {
        stop_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
    }

    void Read() {
        std::array<epoll_event, 64> events{};
        std::array<unsigned char, 4096> buffer{};
        while (!stop_) {
            const int ready =
                ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 50);
            for (int e = 0; e < ready; ++e) {
                Line& line = lines_[events[static_cast<std::size_t>(e)].data.u64];
                // A single read of at most 4096 bytes per ready event. The registration is
                // level-triggered, so whatever is left is reported again by the next wait. Errors
                // and zero-length reads are ignored.
                const ssize_t got = ::read(line.pty->Master(), buffer.data(), buffer.size());
                if (got > 0) {
                    line.received += static_cast<std::size_t>(got);
                }
            }
        }
    }

    std::vector<Line> lines_;
    int epoll_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

}  // namespace lirandol::bench
