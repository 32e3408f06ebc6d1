// SPDX-License-Identifier: GPL-3.0-or-later
// A child process of a test with mounts of its own: what it mounts (a fake tree over a system
// folder, a devpts instance) is seen by it alone and goes with it, and the machine's own mounts
// are left as they were.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace lirandol::test {

// In a child forked for the purpose: a mount namespace of its own (with a user namespace where
// this user may not make one alone) in which no mount propagates to the rest of the system.
// Empty when made; else what kept it from one, in words for the test's skip.
inline std::string MakeMountsOwn() {
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return std::string(
                   "no mount namespace may be made here (needs root or user "
                   "namespaces): ") +
               std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        if (errno == EINVAL) {
            return "/ is not a mount point here (a chroot without a mount of its own at /), so "
                   "the mounts below it cannot be kept from the rest of the system";
        }
        return std::string("the mounts below / cannot be made private: ") + std::strerror(errno);
    }
    return {};
}

// Runs `body` in a child process with mounts of its own (MakeMountsOwn). `body` gets the write
// end of a pipe whose read end the parent has, and the read end of one whose write end the parent
// has, and returns the child's exit status. The child exits with status 2 after writing the cause
// when its mounts could not be made its own, or when `body` writes one and returns 2.
struct MountsChild {
    pid_t pid = -1;
    int fromChild = -1;  // what the child writes
    int toChild = -1;    // closed by the parent when the child may end
};

inline MountsChild StartWithMountsOfItsOwn(const std::function<int(int out, int in)>& body) {
    int out[2];
    int in[2];
    if (::pipe(out) != 0) {
        return {};
    }
    if (::pipe(in) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        ::close(in[1]);
        const std::string cause = MakeMountsOwn();
        if (!cause.empty()) {
            const bool written =
                ::write(out[1], cause.data(), cause.size()) == static_cast<ssize_t>(cause.size());
            ::_exit(written ? 2 : 1);
        }
        ::_exit(body(out[1], in[0]));
    }
    ::close(out[1]);
    ::close(in[0]);
    return {pid, out[0], in[1]};
}

// Reads what the child writes until it closes its end (it ends), or until `stop` says the text
// read so far is enough.
inline std::string ReadFromChild(int fd, const std::function<bool(const std::string&)>& stop = {}) {
    std::string text;
    char buffer[256];
    for (ssize_t n;
         (stop == nullptr || !stop(text)) && (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Lets the child end, waits for it and returns its exit status (-1 when it did not exit).
inline int EndChild(MountsChild& child) {
    ::close(child.toChild);
    ::close(child.fromChild);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace lirandol::test
