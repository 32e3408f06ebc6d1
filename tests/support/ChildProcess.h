// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol-cli (or any program) started directly, without a shell, so that a test can signal it,
// run it as another user or under a limit on threads or descriptors, and read its standard output
// and error apart.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lirandol::test {

struct ChildOptions {
    std::optional<uid_t> user;             // run as this user (and its group), with no others
    std::optional<unsigned> maxProcesses;  // RLIMIT_NPROC: threads of that user in all
    std::optional<unsigned> maxOpenFiles;  // RLIMIT_NOFILE: descriptors 0 to this one less
    bool closedStandardOutput = false;     // a pipe whose reader has already gone
    bool standardInputPipe = false;        // a pipe the test writes to (else /dev/null)
};

struct ChildEnding {
    int status = -1;  // exit status; -1 when a signal ended it
    int signal = 0;   // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

class ChildProcess {
  public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const ChildOptions& options = {});
    // Kills it if it still runs, and collects it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal) const;
    // Writes `text` to its standard input (started with `standardInputPipe`).
    void WriteToStandardInput(const std::string& text) const;
    // Reads what it writes until its standard output holds `lines` whole lines or `timeout` has
    // passed; true when the lines are there. Finish still returns all it wrote.
    bool WaitForLines(std::size_t lines, std::chrono::milliseconds timeout);
    // The same, until its standard output holds `text` at least `times` times.
    bool WaitForText(const std::string& text, std::size_t times, std::chrono::milliseconds timeout);
    // Reads what it writes until it has closed both its outputs (it has ended) or `timeout` has
    // passed; true when it has ended. Finish then returns at once.
    bool WaitForEnd(std::chrono::milliseconds timeout);
    // What its standard output held when one of the waits above last read it.
    const std::string& OutputSoFar() const { return outSoFar_; }
    // Waits for it to end and collects what it wrote.
    ChildEnding Finish();

  private:
    // Waits up to `timeoutMs` (-1: without end) for either pipe to have something, and takes
    // what is there; false once both pipes are closed.
    bool ReadSome(int timeoutMs);
    // Reads until `enough` holds for what standard output has so far, or `timeout` has passed.
    template <typename Enough>
    bool ReadUntil(Enough enough, std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int in_ = -1;
    std::string outSoFar_;
    std::string errSoFar_;
};

// A copy of `program` that every user may run (the build tree may sit where others cannot
// reach), in a folder of its own under /tmp; removed with this object.
class SharedCopy {
  public:
    explicit SharedCopy(const std::string& program);
    ~SharedCopy();
    SharedCopy(const SharedCopy&) = delete;
    SharedCopy& operator=(const SharedCopy&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string folder_;
    std::string path_;
};

// Lets every user read and write a device (a pseudo-terminal's slave made by the test).
void OpenToEveryone(const std::string& devicePath);

// The user that tests run other instances as: nobody.
inline constexpr uid_t kNobody = 65534;

}  // namespace lirandol::test
