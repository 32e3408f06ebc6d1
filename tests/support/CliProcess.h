// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol-cli run as a user runs it: a separate process, its standard output and error together.
#pragma once

#include <cstdio>
#include <string>

namespace lirandol::test {

struct CliResult {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string out;  // standard output and error, in the order written
};

// Runs `cli` with `arguments` (a shell word list) and waits for it to end.
CliResult RunCli(const std::string& cli, const std::string& arguments);

// The same with standard error kept apart, in `err`: `out` is then standard output alone.
CliResult RunCliApart(const std::string& cli, const std::string& arguments, std::string& err);

// A run of lirandol-cli left going in the background until Finish collects it.
class BackgroundCli {
  public:
    BackgroundCli(const std::string& cli, const std::string& arguments);
    // Collects the process if Finish was not called.
    ~BackgroundCli();
    BackgroundCli(const BackgroundCli&) = delete;
    BackgroundCli& operator=(const BackgroundCli&) = delete;

    bool Started() const { return pipe_ != nullptr; }
    // Waits for it to end.
    CliResult Finish();

  private:
    std::FILE* pipe_ = nullptr;
};

}  // namespace lirandol::test
