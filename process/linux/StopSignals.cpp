// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/StopSignals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>

#include "common/QuickExit.h"
#include "process/RepeatedSignal.h"
#include "process/linux/WaitForEventOrQuit.h"

namespace lirandol {

namespace {

// The same set is blocked in the constructor and read through the signalfd.
sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

// Shared by the owner and the watching thread. It is held on the heap, so the pointer the thread
// gets stays valid until Release joins the thread.
struct StopSignals::Watch {
    std::function<void(int)> onFirst;
    std::string lastWords;
    sigset_t previousMask{};
    int signalFd = -1;
    int quitFd = -1;  // written by the destructor: the thread ends
    std::atomic<int> received{0};
    RepeatedSignal repeated;
    std::thread thread;

    void Run() {
        for (;;) {
            // A 0 means quitFd was written or poll failed, and either one ends the thread.
            if (WaitForEventOrQuit(signalFd, POLLIN, quitFd) == 0) {
                return;
            }
            signalfd_siginfo info{};
            // signalFd is non-blocking: a failed or short read just goes back to waiting.
            if (::read(signalFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
                continue;
            }
            const int signal = static_cast<int>(info.ssi_signo);
            switch (repeated.Take(std::chrono::steady_clock::now())) {
                case RepeatedSignal::Meaning::First:
                    // Stored before onFirst runs, so Received already reports the signal to
                    // whatever onFirst sets off.
                    received.store(signal);
                    onFirst(signal);
                    continue;
                case RepeatedSignal::Meaning::SameMoment:
                    continue;
                case RepeatedSignal::Meaning::Again:
                    break;
            }
            // Asked again while the action winds down: the user wants out now.
            [[maybe_unused]] const ssize_t ignored =
                ::write(STDERR_FILENO, lastWords.data(), lastWords.size());
            // _exit then skips static destructors and atexit handlers, so only the quick-exit
            // actions run.
            RunQuickExitActions();
            ::_exit(ExitStatusForSignal(signal));
        }
    }

    // Ends the thread, closes the descriptors and lets the signals through again.
    void Release() noexcept {
        // The thread is joinable only if it was started. Writing 1 makes the eventfd readable,
        // which ends the thread's poll.
        if (thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t ignored = ::write(quitFd, &one, sizeof one);
            thread.join();
        }
        if (signalFd >= 0) {
            // A signal that came after the thread ended would take its default action as soon
            // as it is let through: it is taken here.
            signalfd_siginfo info{};
            // The read loop ends when the non-blocking descriptor has nothing left.
            while (::read(signalFd, &info, sizeof info) > 0) {
            }
            ::close(signalFd);
        }
        if (quitFd >= 0) {
            ::close(quitFd);
        }
        ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    }
};

StopSignals::StopSignals(std::function<void(int signal)> onFirst, std::string lastWords)
    : watch_(std::make_unique<Watch>()) {
    watch_->onFirst = std::move(onFirst);
    watch_->lastWords = std::move(lastWords);
    const sigset_t set = StopSignalSet();
    // Blocking must come before the signalfd, so a signal arriving in between stays pending
    // instead of taking its default action.
    if (const int error = ::pthread_sigmask(SIG_BLOCK, &set, &watch_->previousMask); error != 0) {
        throw SignalsNotWatched(std::error_code(error, std::generic_category()));
    }
    watch_->signalFd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    watch_->quitFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (watch_->signalFd < 0 || watch_->quitFd < 0) {
        // errno is read before Release, whose calls may change it.
        const int error = errno;
        // Release copes with a Watch that is only partly set up: descriptors of -1 and a thread
        // never started are skipped, and the mask is still restored.
        watch_->Release();
        throw SignalsNotWatched(std::error_code(error, std::generic_category()));
    }
    try {
        // If the thread cannot start, std::thread raises a system_error, and its code is passed on
        // in SignalsNotWatched.
        watch_->thread = std::thread([watch = watch_.get()] { watch->Run(); });
    } catch (const std::system_error& e) {
        watch_->Release();
        throw SignalsNotWatched(e.code());
    }
}

StopSignals::~StopSignals() {
    watch_->Release();
}

int StopSignals::Received() const noexcept {
    return watch_->received.load();
}

}  // namespace lirandol
