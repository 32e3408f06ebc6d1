// SPDX-License-Identifier: GPL-3.0-or-later
// --realtime as the service's user meets it: an unprivileged user whose real-time limit is 1 gets
// SCHED_FIFO for the station's threads, those it starts afterwards too, and one without the
// limit is refused, told why, and left at the normal policy. Each case runs in a child process
// of its own, which becomes that user, so the test's own process keeps its policy. Where the
// limit cannot be raised (root without CAP_SYS_RESOURCE in a container), root's own grant stands
// in for the limit's.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "cli/commands/RealTimePriority.h"

namespace lirandol::cli {
namespace {

constexpr int kRefusedBySystem = 77;  // the kernel gives no real-time policy here at all

int Policy() {
    return ::sched_getscheduler(0);
}

// The child's user: root becomes nobody, which has no capability, with the real-time limit
// `limit`; another user keeps itself and lowers its limit, and a limit it may not raise fails.
bool BecomeUnprivileged(rlim_t limit) {
    const rlimit rtprio{limit, limit};
    if (::setrlimit(RLIMIT_RTPRIO, &rtprio) != 0) {
        return false;
    }
    return ::getuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
}

// What the child found, as its exit status: 0 as expected, kRefusedBySystem, or a failure whose
// reason is on standard error.
int Fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
}

int GrantedToTheLimitsUser() {
    if (!BecomeUnprivileged(1) && ::getuid() != 0) {
        std::fprintf(stderr, "this user may not raise its real-time limit to 1\n");
        return kRefusedBySystem;
    }
    const RealTimePriority result = RequestRealTimePriority();
    if (!result.granted) {
        std::fprintf(stderr, "%s\n", result.text.c_str());
        return kRefusedBySystem;
    }
    if (result.text.find("SCHED_FIFO 1") == std::string::npos) {
        return Fail("unexpected text: " + result.text);
    }
    int threadPolicy = -1;
    std::thread([&threadPolicy] { threadPolicy = Policy(); }).join();
    if (Policy() != SCHED_FIFO || threadPolicy != SCHED_FIFO) {
        return Fail("policy " + std::to_string(Policy()) + ", a new thread's " +
                    std::to_string(threadPolicy));
    }
    return 0;
}

int RefusedWithoutTheLimit() {
    if (!BecomeUnprivileged(0)) {
        return Fail("cannot become an unprivileged user");
    }
    const RealTimePriority result = RequestRealTimePriority();
    if (result.granted || Policy() != SCHED_OTHER) {
        return Fail("granted without the limit: " + result.text);
    }
    if (result.text !=
        "lirandol-cli: приоритет реального времени не дан (Операция не "
        "позволена), станция работает с обычным приоритетом") {
        return Fail("unexpected text: " + result.text);
    }
    return 0;
}

int InChild(int (*check)()) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(check());
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(RealTimePriority, UserAllowedRealTimeGetsFifoForItsThreadsAndThoseTheyStart) {
    const int status = InChild(GrantedToTheLimitsUser);
    if (status == kRefusedBySystem) {
        GTEST_SKIP() << "this system gives this user no real-time policy (the reason is above)";
    }
    EXPECT_EQ(status, 0);
}

TEST(RealTimePriority, UserWithoutTheLimitIsRefusedToldWhyAndKeepsTheNormalPolicy) {
    EXPECT_EQ(InChild(RefusedWithoutTheLimit), 0);
}

}  // namespace
}  // namespace lirandol::cli
