// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the POSIX serial link share: CPU time, error checks, and the open sequence
// of the port object.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "link/EComPort.h"
#include "link/SerialBackend.h"
#include "tests/support/HandOverWait.h"

namespace lirandol::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Bounds every wait that should end much sooner: it proves "no hang", it measures nothing.
inline constexpr auto kPatience = 3s;

// CPU time the calling thread has used so far: a thread that waits without spinning uses
// almost none, however long it waits.
inline std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// CPU time of the whole process so far, all its threads together.
inline std::chrono::nanoseconds ProcessCpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The error `action` raises, or nullopt (with a test failure) when it raises none.
inline std::optional<EComPort> ComErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EComPort& e) {
        return e;
    }
    ADD_FAILURE() << "no EComPort raised";
    return std::nullopt;
}

inline void ExpectComError(const std::function<void()>& action, ComError kind,
                           std::string_view message) {
    const std::optional<EComPort> error = ComErrorOf(action);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->FailedStep(), kind);
    EXPECT_EQ(std::string_view(error->what()), message);
}

// The backend calls the port object makes to open the acceptor's port with its settings.
inline void OpenLikeThePortObject(SerialBackend& backend, std::string_view portName) {
    backend.OpenDevice(portName);
    backend.SetBufferSizes(2048, 2048);
    backend.ApplyLineSettings(LineSettings{});
    backend.ApplyTimeouts(ToSystemTimeouts(TComTimeouts{}));
    backend.ClearBuffers(true, true);
}

}  // namespace lirandol::test
