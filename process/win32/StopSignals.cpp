// SPDX-License-Identifier: GPL-3.0-or-later
// The console's Ctrl+C and Ctrl+Break stand for SIGINT and SIGBREAK; the console calls its
// handler on a thread of its own, which plays the watching thread's part.
#include "process/StopSignals.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <utility>

#include "common/QuickExit.h"
#include "common/win32/WideText.h"
#include "process/RepeatedSignal.h"

namespace lirandol {

namespace {

// What the console's handler, which has no argument of its own, finds through `current`.
struct ConsoleWatch {
    std::function<void(int)> onFirst;
    std::string lastWords;
    std::wstring lastWordsWide;  // for a console, which shows UTF-16 whatever its code page
    std::atomic<int> received{0};
    RepeatedSignal repeated;
};

std::atomic<ConsoleWatch*> current{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    int signal = 0;
    if (event == CTRL_C_EVENT) {
        signal = SIGINT;
    } else if (event == CTRL_BREAK_EVENT) {
        signal = SIGBREAK;
    }
    ConsoleWatch* watch = current.load();
    if (signal == 0 || watch == nullptr) {
        return FALSE;  // the system's own handling
    }
    switch (watch->repeated.Take(std::chrono::steady_clock::now())) {
        case RepeatedSignal::Meaning::First:
            watch->received.store(signal);
            watch->onFirst(signal);
            return TRUE;
        case RepeatedSignal::Meaning::SameMoment:
            return TRUE;
        case RepeatedSignal::Meaning::Again:
            break;
    }
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    DWORD mode = 0;
    if (::GetConsoleMode(error, &mode)) {
        ::WriteConsoleW(error, watch->lastWordsWide.data(),
                        static_cast<DWORD>(watch->lastWordsWide.size()), &written, nullptr);
    } else {
        ::WriteFile(error, watch->lastWords.data(), static_cast<DWORD>(watch->lastWords.size()),
                    &written, nullptr);
    }
    RunQuickExitActions();
    ::ExitProcess(static_cast<UINT>(ExitStatusForSignal(signal)));
}

}  // namespace

struct StopSignals::Watch : ConsoleWatch {};

StopSignals::StopSignals(std::function<void(int signal)> onFirst, std::string lastWords)
    : watch_(std::make_unique<Watch>()) {
    watch_->onFirst = std::move(onFirst);
    watch_->lastWords = std::move(lastWords);
    watch_->lastWordsWide = Utf8ToWide(watch_->lastWords);
    current.store(watch_.get());
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    current.store(nullptr);
}

int StopSignals::Received() const noexcept {
    return watch_->received.load();
}

}  // namespace lirandol
