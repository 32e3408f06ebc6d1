// SPDX-License-Identifier: GPL-3.0-or-later
// Measures, from the far end of a plain pseudo-terminal, the gaps between the frames a program
// writes: the time from one frame's first byte to the next one's. Any build of the command-line
// tool can be run against it (the Windows one under wine, through a link that wine maps to a COM
// port), so that both builds are measured by the same peer. The peer only reads: it is not the
// virtual acceptor and shares none of its code beyond the pseudo-terminal itself.
//
//   frame-gap-peer [--link PATH] [--frame-bytes N] -- COMMAND [ARGS...]
//
// An argument @PTY@ in COMMAND is replaced by the pseudo-terminal's device path; --link points
// the symbolic link PATH at it. The peer holds only the master side, so the port is free for the
// command. Where the system allows it the peer reads at real-time priority, the command runs at
// its own. Gaps are seen from the far end, so they also carry the jitter of the pseudo-terminal's
// delivery (a frame seen late makes one gap longer and the next shorter). Once COMMAND has ended it
// prints the frame count and the shortest, median and longest gap, and how many gaps were
// under 35.2 ms (5.2 ms of line time, then 25 + 5 ms); the exit status is COMMAND's.
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sim/PseudoTerminal.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr double kShortestAllowedGapMs = 35.2;

int Usage() {
    std::fprintf(stderr,
                 "usage: frame-gap-peer [--link PATH] [--frame-bytes N] -- COMMAND [ARGS...]\n");
    return 2;
}

struct Reader {
    std::size_t frameBytes = 5;
    std::size_t received = 0;
    std::vector<Clock::time_point> frameStarts;

    // Reads what is waiting; returns false when no slave is open (the master reports a hang-up).
    bool ReadWaiting(int master, int timeoutMs) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, timeoutMs) <= 0) {
            return true;
        }
        if ((fd.revents & POLLIN) != 0) {
            unsigned char bytes[4096];
            const ssize_t got = ::read(master, bytes, sizeof bytes);
            const Clock::time_point now = Clock::now();
            for (ssize_t i = 0; i < got; ++i, ++received) {
                if (received % frameBytes == 0) {
                    frameStarts.push_back(now);
                }
            }
            return true;
        }
        return (fd.revents & POLLHUP) == 0;
    }
};

void Report(const Reader& reader) {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < reader.frameStarts.size(); ++i) {
        gaps.push_back(Milliseconds(reader.frameStarts[i] - reader.frameStarts[i - 1]).count());
    }
    std::printf("frames %zu, bytes %zu", reader.frameStarts.size(), reader.received);
    if (gaps.empty()) {
        std::printf("\n");
        return;
    }
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const auto under = std::count_if(gaps.begin(), gaps.end(),
                                     [](double gap) { return gap < kShortestAllowedGapMs; });
    std::printf(
        ", gaps %zu: shortest %.3f ms, median %.3f ms, longest %.3f ms, under %.1f ms: %td\n",
        gaps.size(), sorted.front(), sorted[sorted.size() / 2], sorted.back(),
        kShortestAllowedGapMs, under);
}

}  // namespace

int main(int argc, char** argv) {
    std::string link;
    Reader reader;
    int first = 1;
    for (; first < argc && std::strcmp(argv[first], "--") != 0; first += 2) {
        if (first + 1 >= argc) {
            return Usage();
        }
        if (std::strcmp(argv[first], "--link") == 0) {
            link = argv[first + 1];
        } else if (std::strcmp(argv[first], "--frame-bytes") == 0) {
            reader.frameBytes = std::max(1ul, std::strtoul(argv[first + 1], nullptr, 10));
        } else {
            return Usage();
        }
    }
    if (first + 1 >= argc) {
        return Usage();
    }

    lirandol::PseudoTerminal pty;
    pty.CloseSlave();  // the command's open must be the only one
    if (!link.empty()) {
        std::filesystem::remove(link);
        std::filesystem::create_symlink(pty.SlavePath(), link);
    }
    std::vector<std::string> words(argv + first + 1, argv + argc);
    for (std::string& word : words) {
        if (word == "@PTY@") {
            word = pty.SlavePath();
        }
    }
    std::vector<char*> command;
    for (std::string& word : words) {
        command.push_back(word.data());
    }
    command.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(command[0], command.data());
        std::perror(command[0]);
        ::_exit(127);
    }
    if (child < 0) {
        std::perror("frame-gap-peer");
        return 1;
    }
    // The peer's own lateness would show as a short gap after a long one: where the system lets
    // it, the peer (not the command) reads at real-time priority.
    const sched_param realTime{sched_get_priority_min(SCHED_FIFO)};
    if (::sched_setscheduler(0, SCHED_FIFO, &realTime) != 0) {
        std::fprintf(stderr, "frame-gap-peer: reading at normal priority (%s)\n",
                     std::strerror(errno));
    }
    int status = 0;
    for (;;) {
        if (!reader.ReadWaiting(pty.Master(), 50)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // not open yet, or closed
        }
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR)) {
            break;
        }
    }
    reader.ReadWaiting(pty.Master(), 100);  // what the command wrote just before it ended
    if (!link.empty()) {
        std::filesystem::remove(link);
        std::filesystem::create_symlink("/dev/null", link);
    }
    Report(reader);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
