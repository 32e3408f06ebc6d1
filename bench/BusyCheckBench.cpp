// SPDX-License-Identifier: GPL-3.0-or-later
// Reports what the check for other programs on a port costs before each open: the look through
// /proc/<pid>/fd of every process plus the UUCP lock files, for a port nobody holds (the whole
// of /proc is read), with a few hundred extra processes running, each holding a few descriptors.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "link/linux/PortHolders.h"
#include "sim/PseudoTerminal.h"

namespace {

using namespace lirandol;
using Micros = std::chrono::duration<double, std::micro>;

// CPU time of the calling thread: what a probe costs, whatever else the machine is running.
double ThreadCpuMicros() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

struct Spread {
    double mean, median, p95, max;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (const double value : values) {
        sum += value;
    }
    return {sum / static_cast<double>(values.size()), values[values.size() / 2],
            values[values.size() * 95 / 100], values.back()};
}

struct ProcessCount {
    int processes = 0;
    int descriptors = 0;  // in the processes whose descriptors this user can see
};

ProcessCount CountProcesses() {
    ProcessCount count;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) {
            continue;
        }
        ++count.processes;
        for (auto fd = std::filesystem::directory_iterator(entry.path() / "fd", error);
             !error && fd != std::filesystem::directory_iterator(); fd.increment(error)) {
            ++count.descriptors;
        }
        error.clear();
    }
    return count;
}

// What one system call costs on this machine: the check is made of them.
double MicrosPerCall(const std::function<void()>& call) {
    constexpr int kCalls = 20000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) {
        call();
    }
    return Micros(std::chrono::steady_clock::now() - start).count() / kCalls;
}

}  // namespace

int main(int argc, char** argv) {
    const int extra = argc > 1 ? std::atoi(argv[1]) : 300;
    const int probes = argc > 2 ? std::atoi(argv[2]) : 200;

    // Each child holds its standard streams, a pipe, /dev/null and a second pseudo-terminal.
    PseudoTerminal held;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return 1;
    }
    const int devNull = ::open("/dev/null", O_RDONLY);
    std::vector<pid_t> children;
    for (int i = 0; i < extra; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::pause();
            ::_exit(0);
        }
        if (child > 0) {
            children.push_back(child);
        }
    }
    ::close(devNull);

    PseudoTerminal port;
    const std::string path = port.SlavePath();
    port.CloseSlave();
    struct stat status {};
    ::stat(path.c_str(), &status);
    const std::vector<std::filesystem::path> lockDirs = UucpLockDirectories();
    const std::vector<std::string> lockNames = UucpLockNames(path);

    std::vector<double> wall;
    std::vector<double> cpu;
    bool anyBusy = false;
    for (int i = 0; i < probes; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuMicros();
        anyBusy = LiveUucpLockExists(lockDirs, lockNames) ||
                  AnotherProcessHasOpen(HeldDeviceOf(status)) || anyBusy;
        cpu.push_back(ThreadCpuMicros() - cpuStart);
        wall.push_back(Micros(std::chrono::steady_clock::now() - start).count());
    }
    const Spread w = SpreadOf(wall);
    const Spread c = SpreadOf(cpu);
    const ProcessCount count = CountProcesses();
    std::printf("busy check over %d processes (%d spawned) with %d descriptors, %d probes%s\n",
                count.processes, static_cast<int>(children.size()), count.descriptors, probes,
                anyBusy ? " (BUSY seen: wrong)" : "");
    std::printf("  cpu per probe:  mean %.0f us, median %.0f us, 95th %.0f us, max %.0f us\n",
                c.mean, c.median, c.p95, c.max);
    std::printf("  wall per probe: mean %.0f us, median %.0f us, 95th %.0f us, max %.0f us\n",
                w.mean, w.median, w.p95, w.max);
    struct statx link {};
    std::printf("  this machine: getppid %.2f us, statx of a /proc fd link %.2f us\n",
                MicrosPerCall([] { ::getppid(); }), MicrosPerCall([&link] {
                    ::statx(AT_FDCWD, "/proc/self/fd/0", AT_STATX_DONT_SYNC, STATX_TYPE, &link);
                }));

    for (const pid_t child : children) {
        ::kill(child, SIGKILL);
    }
    for (const pid_t child : children) {
        ::waitpid(child, nullptr, 0);
    }
    return 0;
}
