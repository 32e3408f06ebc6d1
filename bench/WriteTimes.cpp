// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/WriteTimes.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One five-byte terminal write: the descriptor written to and the clock readings around the real
// call.
struct Noted {
    int fd;
    Clock::time_point before;
    Clock::time_point after;
};

std::mutex& NotesMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<Noted>& Notes() {
    static std::vector<Noted> notes;
    return notes;
}

using WriteCall = ssize_t (*)(int, const void*, size_t);

// Finds the next definition of write after this one (the C library's) with RTLD_NEXT, looked up
// once into a function-local static.
WriteCall RealWrite() {
    static const auto real = reinterpret_cast<WriteCall>(::dlsym(RTLD_NEXT, "write"));
    return real;
}

}  // namespace

// With C linkage this definition takes the place of the library's write in the whole process. Only
// five-byte writes, the size of a frame, are timed; other sizes pass straight through. Only writes
// that succeeded on a terminal are noted, under the lock, because several threads may write at
// once.
extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    if (count != 5) {
        return RealWrite()(fd, buffer, count);
    }
    const Clock::time_point before = Clock::now();
    const ssize_t written = RealWrite()(fd, buffer, count);
    const Clock::time_point after = Clock::now();
    if (written > 0 && ::isatty(fd) == 1) {
        std::lock_guard lock(NotesMutex());
        Notes().push_back({fd, before, after});
    }
    return written;
}

namespace lirandol::bench {

void ForgetWrites() {
    std::lock_guard lock(NotesMutex());
    Notes().clear();
}

// The notes are copied out by descriptor under the lock, and the gaps are worked out afterwards. A
// gap is the start of one write minus the end of the previous write on the same port: an end at
// 10.0 ms and a next start at 45.3 ms give 35.3 ms. If no port has two writes, gaps is 0 and
// shortest stays at nanoseconds::max.
FrameGaps GapsOfWrites() {
    std::map<int, std::vector<Noted>> byPort;
    {
        std::lock_guard lock(NotesMutex());
        for (const Noted& noted : Notes()) {
            byPort[noted.fd].push_back(noted);
        }
    }
    FrameGaps result;
    for (const auto& [fd, writes] : byPort) {
        result.frames += writes.size();
        for (std::size_t k = 1; k < writes.size(); ++k) {
            ++result.gaps;
            const auto gap = std::chrono::duration_cast<std::chrono::nanoseconds>(
                writes[k].before - writes[k - 1].after);
            result.shortest = std::min(result.shortest, gap);
            result.longest = std::max(result.longest, gap);
        }
    }
    return result;
}

}  // namespace lirandol::bench
