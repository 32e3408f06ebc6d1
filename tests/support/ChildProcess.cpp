// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace lirandol::test {

namespace {

// Marks the descriptor -1 once closed, so later calls on it do nothing.
void CloseIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void BecomeAndRun(const std::vector<char*>& argv, const ChildOptions& options, int out,
                               int err, int in) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::dup2(in >= 0 ? in : ::open("/dev/null", O_RDONLY), STDIN_FILENO);
    // Soft and hard limit both take the value, so the program cannot raise them again; setup
    // failures exit 126, which a test can tell apart from execv's 127.
    if (options.maxProcesses) {
        const rlimit limit{*options.maxProcesses, *options.maxProcesses};
        if (::setrlimit(RLIMIT_NPROC, &limit) != 0) {
            ::_exit(126);
        }
    }
    if (options.maxOpenFiles) {
        // Only the standard streams count against the limit: none of the test's own is left.
        ::close_range(3, ~0U, 0);
        const rlimit limit{*options.maxOpenFiles, *options.maxOpenFiles};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            ::_exit(126);
        }
    }
    if (options.user) {
        // The group id is taken equal to the user id.
        const gid_t group = *options.user;
        // Groups change before setuid because a process that is no longer privileged may not
        // change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(*options.user) != 0) {
            ::_exit(126);
        }
    }
    // The test's own signal mask and dispositions are not the program's.
    sigset_t none;
    // With SIGPIPE back at its default, a write to a pipe without a reader ends the program by
    // that signal.
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const ChildOptions& options) {
    // `argv` points into these strings, so `words` must stay alive until the fork.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    // O_CLOEXEC keeps every pipe end out of the program; only the copies dup2 makes on descriptors
    // 0 to 2 survive execv.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2");
    }
    // The child then writes to a pipe without a reader, and out_ ends up -1, which ReadSome skips.
    if (options.closedStandardOutput) {
        CloseIfOpen(outPipe[0]);  // nobody will ever read what it writes there
    }
    int inPipe[2] = {-1, -1};
    if (options.standardInputPipe && ::pipe2(inPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2");
    }
    // On a failed fork pid_ is -1 and Started() is false, and the write ends are still closed
    // below.
    pid_ = ::fork();
    if (pid_ == 0) {
        BecomeAndRun(argv, options, outPipe[1], errPipe[1], inPipe[0]);
    }
    // If the parent kept its write ends it would never read end-of-file, and Finish would wait
    // forever.
    CloseIfOpen(outPipe[1]);
    CloseIfOpen(errPipe[1]);
    CloseIfOpen(inPipe[0]);
    out_ = outPipe[0];
    err_ = errPipe[0];
    in_ = inPipe[1];
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        Finish();
    }
    CloseIfOpen(out_);
    CloseIfOpen(err_);
    CloseIfOpen(in_);
}

// Keeps kill away from pid 0 or -1, which would signal the test's process group or every process
// it may reach.
void ChildProcess::Signal(int signal) const {
    if (pid_ > 0) {
        ::kill(pid_, signal);
    }
}

void ChildProcess::WriteToStandardInput(const std::string& text) const {
    // Throws when there is no input pipe or when the write is short.
    if (in_ < 0 || ::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("writing to the child's standard input");
    }
}

bool ChildProcess::ReadSome(int timeoutMs) {
    // Both are read as they come: the child must never block on a full pipe.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (fds[0].fd < 0 && fds[1].fd < 0) {
        return false;
    }
    // EINTR counts as progress, so callers try again; any other error reads as both pipes being
    // done.
    if (::poll(fds, 2, timeoutMs) < 0) {
        return errno == EINTR;
    }
    int* ends[2] = {&out_, &err_};
    std::string* into[2] = {&outSoFar_, &errSoFar_};
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) {
            continue;
        }
        char chunk[4096];
        const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
        if (got > 0) {
            into[i]->append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            CloseIfOpen(*ends[i]);  // poll leaves a negative descriptor alone
        }
    }
    return true;
}

template <typename Enough>
bool ChildProcess::ReadUntil(Enough enough, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (enough(outSoFar_)) {
            return true;
        }
        // Rounded up so that 0.3 ms left still waits 1 ms; ReadSome returning false means no more
        // output can come.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) {
            return false;
        }
    }
}

bool ChildProcess::WaitForLines(std::size_t lines, std::chrono::milliseconds timeout) {
    return ReadUntil(
        [lines](const std::string& out) {
            // Only newline-ended lines count: "a\nb" counts 1.
            return static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) >= lines;
        },
        timeout);
}

bool ChildProcess::WaitForText(const std::string& text, std::size_t times,
                               std::chrono::milliseconds timeout) {
    return ReadUntil(
        [&](const std::string& out) {
            std::size_t found = 0;
            // Counts matches that do not overlap and stops at `times`: "aa" occurs once in "aaa".
            for (std::size_t at = out.find(text); at != std::string::npos && found < times;
                 at = out.find(text, at + text.size())) {
                ++found;
            }
            return found >= times;
        },
        timeout);
}

bool ChildProcess::WaitForEnd(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        // True only once ReadSome reports both pipes closed (or a poll error); the child is not
        // reaped here.
        if (!ReadSome(static_cast<int>(left.count()))) {
            return true;
        }
    }
}

ChildEnding ChildProcess::Finish() {
    ChildEnding ending;
    // After a first Finish, or after a failed fork, this returns status -1, signal 0 and no
    // output.
    if (pid_ <= 0) {
        return ending;
    }
    // All output is gathered before reaping, so a child blocked on a full pipe cannot stall
    // waitpid.
    while (ReadSome(-1)) {
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // The destructor and any later call now skip the child.
    pid_ = -1;
    if (WIFEXITED(status)) {
        ending.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        ending.signal = WTERMSIG(status);
    }
    ending.out = std::move(outSoFar_);
    ending.err = std::move(errSoFar_);
    CloseIfOpen(out_);
    CloseIfOpen(err_);
    return ending;
}

SharedCopy::SharedCopy(const std::string& program) {
    // mkdtemp fills in the X's and makes a folder only its owner may enter; 0755 then lets every
    // user enter it.
    char folder[] = "/tmp/lirandol-shared-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        throw std::runtime_error("mkdtemp");
    }
    folder_ = folder;
    ::chmod(folder_.c_str(), 0755);
    path_ = folder_ + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, path_);
    ::chmod(path_.c_str(), 0755);
}

SharedCopy::~SharedCopy() {
    std::error_code ignored;
    // Errors are ignored so that the destructor never throws.
    std::filesystem::remove_all(folder_, ignored);
}

void OpenToEveryone(const std::string& devicePath) {
    ::chmod(devicePath.c_str(), 0666);
}

}  // namespace lirandol::test
