// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <chrono>

#include "link/Sleep.h"

namespace lirandol {

namespace {

// Creates a waitable timer of the finest resolution the system offers: the high-resolution kind
// where the system has it (looked up at run time, it is newer than the oldest system the program
// runs on), else the ordinary one, which the 1 ms timer period of an open port makes fine enough.
HANDLE NewTimer() {
    using CreateEx = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);
    constexpr DWORD kHighResolution = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    constexpr DWORD kAllAccess = 0x1F0003;         // TIMER_ALL_ACCESS
    static const auto createEx = reinterpret_cast<CreateEx>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateWaitableTimerExW")));
    if (createEx != nullptr) {
        if (HANDLE timer = createEx(nullptr, nullptr, kHighResolution, kAllAccess)) {
            return timer;
        }
    }
    return CreateWaitableTimerW(nullptr, TRUE, nullptr);
}

// One timer per thread, kept for the thread's life: a run waits twice a frame.
class ThreadTimer {
  public:
    ThreadTimer() : timer_(NewTimer()) {}
    ~ThreadTimer() {
        if (timer_ != nullptr) {
            CloseHandle(timer_);
        }
    }
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;
    HANDLE Get() const { return timer_; }

  private:
    HANDLE timer_;
};

}  // namespace

void SleepUntilDeadline(std::chrono::steady_clock::time_point deadline) {
    // The system's absolute timers count in wall-clock time, which the user or a time service
    // may move; the deadline is on the steady clock instead, and each wait is made for what is
    // left of it at that moment.
    thread_local ThreadTimer timer;
    for (auto now = std::chrono::steady_clock::now(); now < deadline;
         now = std::chrono::steady_clock::now()) {
        const auto left =
            std::chrono::ceil<std::chrono::duration<long long, std::ratio<1, 10000000>>>(deadline -
                                                                                         now);
        LARGE_INTEGER due{};
        due.QuadPart = -left.count();  // negative: relative, in 100 ns units
        if (timer.Get() == nullptr ||
            !SetWaitableTimer(timer.Get(), &due, 0, nullptr, nullptr, FALSE)) {
            Sleep(static_cast<DWORD>(
                std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count()));
            continue;
        }
        WaitForSingleObject(timer.Get(), INFINITE);
    }
}

}  // namespace lirandol
