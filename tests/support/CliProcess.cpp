#include "tests/support/CliProcess.h"

#include <sys/wait.h>

namespace lirandol::test {

namespace {

std::FILE* Start(const std::string& cli, const std::string& arguments) {
    const std::string command = cli + " " + arguments + " 2>&1";
    return ::popen(command.c_str(), "r");
}

CliResult Collect(std::FILE* pipe) {
    CliResult result;
    char chunk[512];
    std::size_t got = 0;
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
    return pipe == nullptr ? CliResult{} : Collect(pipe);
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
    pipe_ = nullptr;
    return Collect(pipe);
}

}  // namespace lirandol::test
