// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/CliProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace lirandol::test {

namespace {

// Runs through the shell, so `arguments` is split and expanded there; 2>&1 folds standard error
// into the same pipe.
std::FILE* Start(const std::string& cli, const std::string& arguments) {
    const std::string command = cli + " " + arguments + " 2>&1";
    return ::popen(command.c_str(), "r");
}

CliResult Collect(std::FILE* pipe) {
    CliResult result;
    char chunk[512];
    std::size_t got = 0;
    // Reads to end-of-file before pclose, which then waits for the process; an ending by signal
    // gives status -1.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        result.out.append(chunk, got);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

CliResult RunCli(const std::string& cli, const std::string& arguments) {
    std::FILE* pipe = Start(cli, arguments);
    // If popen fails, the result is status -1 with no output.
    return pipe == nullptr ? CliResult{} : Collect(pipe);
}

CliResult RunCliApart(const std::string& cli, const std::string& arguments, std::string& err) {
    char errFile[] = "/tmp/lirandol-cli-err-XXXXXX";
    // mkstemp creates the file under a unique name; it is closed here because the shell reopens it
    // by that name.
    const int fd = ::mkstemp(errFile);
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    // Not through Start, which folds standard error into the output.
    std::FILE* pipe =
        ::popen(("{ " + cli + " " + arguments + " 2>" + errFile + "; }").c_str(), "r");
    CliResult result = pipe == nullptr ? CliResult{} : Collect(pipe);
    // Read only after Collect has waited for the process, so the file is complete.
    std::ifstream in(errFile, std::ios::binary);
    err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ::unlink(errFile);
    return result;
}

BackgroundCli::BackgroundCli(const std::string& cli, const std::string& arguments)
    : pipe_(Start(cli, arguments)) {}

BackgroundCli::~BackgroundCli() {
    if (pipe_ != nullptr) {
        Collect(pipe_);
    }
}

CliResult BackgroundCli::Finish() {
    if (pipe_ == nullptr) {
        return {};
    }
    std::FILE* pipe = pipe_;
    // Cleared before collecting so the destructor does not pclose the same stream a second time.
    pipe_ = nullptr;
    return Collect(pipe);
}

}  // namespace lirandol::test
