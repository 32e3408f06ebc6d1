// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/OpenWait.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace lirandol {

namespace {

using Clock = std::chrono::steady_clock;

// One system open call under way on a thread of its own, and the owners waiting for it.
struct PendingOpen {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool taken = false;  // by the owner that waited for it
    int waiting = 0;     // owners waiting for it now
    SystemOpen answer;
};

// The calls of the paths whose open is still in the system. Never destroyed: a call given up
// may still return while the program ends.
struct PendingOpens {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<PendingOpen>> byPath;
};

PendingOpens& Pending() {
    static auto* pending = new PendingOpens;
    return *pending;
}

// The call of `path` still in the system, or a new one on a thread of its own; null when the
// system gives no thread. The caller is counted among its waiting owners.
std::shared_ptr<PendingOpen> JoinOrStart(const std::string& path,
                                         const std::function<SystemOpen()>& open,
                                         const std::function<void(std::intptr_t)>& release) {
    PendingOpens& pending = Pending();
    std::lock_guard lock(pending.mutex);
    std::shared_ptr<PendingOpen>& slot = pending.byPath[path];
    if (!slot) {
        auto call = std::make_shared<PendingOpen>();
        try {
            std::thread([call, path, open, release] {
                const SystemOpen answer = open();
                {
                    // A later open of the path makes a call of its own from here on.
                    PendingOpens& all = Pending();
                    std::lock_guard pathsLock(all.mutex);
                    const auto it = all.byPath.find(path);
                    if (it != all.byPath.end() && it->second == call) {
                        all.byPath.erase(it);
                    }
                }
                std::lock_guard callLock(call->mutex);
                call->finished = true;
                call->answer = answer;
                if (call->waiting == 0 && answer.error == 0) {
                    // Given up by everyone who asked for it: nobody will use it.
                    release(answer.device);
                    call->taken = true;
                }
                call->done.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            pending.byPath.erase(path);
            return nullptr;
        }
        slot = std::move(call);
    }
    std::shared_ptr<PendingOpen> call = slot;
    std::lock_guard callLock(call->mutex);
    ++call->waiting;
    return call;
}

bool StillInTheSystem(const std::string& path) {
    PendingOpens& pending = Pending();
    std::lock_guard lock(pending.mutex);
    return pending.byPath.count(path) != 0;
}

}  // namespace

SystemOpen OpenWithin(const std::string& path, const OpenWait& wait,
                      const std::function<SystemOpen()>& open,
                      const std::function<void(std::intptr_t)>& release) {
    if (!wait.Bounded() && !StillInTheSystem(path)) {
        return open();
    }
    const Clock::time_point start = Clock::now();
    const Clock::time_point slow = start + kSlowOpen;
    const Clock::time_point deadline = wait.limit ? start + *wait.limit : Clock::time_point::max();
    for (;;) {
        const std::shared_ptr<PendingOpen> call = JoinOrStart(path, open, release);
        if (!call) {
            return open();
        }
        std::unique_lock lock(call->mutex, std::defer_lock);
        // However this owner stops waiting (given up, or what it does meanwhile failed), a call
        // that has returned with nobody left to take what it opened releases it here.
        const auto leave = [&] {
            if (!lock.owns_lock()) {
                lock.lock();
            }
            if (--call->waiting == 0 && call->finished && !call->taken) {
                call->taken = true;
                if (call->answer.error == 0) {
                    release(call->answer.device);
                }
            }
        };
        lock.lock();
        try {
            for (;;) {
                const Clock::time_point now = Clock::now();
                const Clock::time_point next =
                    std::min(deadline, now < slow ? slow : now + kSlowOpenTick);
                if (call->done.wait_until(lock, next, [&call] { return call->finished; })) {
                    break;
                }
                if (Clock::now() >= deadline) {
                    throw OpenTimedOut(*wait.limit);
                }
                if (wait.whileSlow && Clock::now() >= slow) {
                    lock.unlock();
                    wait.whileSlow();
                    lock.lock();
                }
            }
        } catch (...) {
            leave();
            throw;
        }
        if (!call->taken) {
            call->taken = true;
            --call->waiting;
            return call->answer;
        }
        // Another owner waiting for the same call took what it opened: this one asks again.
        leave();
    }
}

EComPort OpenTimedOut(std::chrono::milliseconds limit) {
    // Tenths of a second at most, with the decimal comma.
    const long long tenths = (limit.count() + 50) / 100;
    char seconds[32];
    if (tenths % 10 == 0) {
        std::snprintf(seconds, sizeof seconds, "%lld", tenths / 10);
    } else {
        std::snprintf(seconds, sizeof seconds, "%lld,%lld", tenths / 10, tenths % 10);
    }
    return EComPort(ComError::OpenTimedOut, 0,
                    std::string("Порт не открылся за ") + seconds + " с");
}

}  // namespace lirandol
