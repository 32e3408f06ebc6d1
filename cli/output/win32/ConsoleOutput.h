// SPDX-License-Identifier: GPL-3.0-or-later
// Standard output and standard error of lirandol-cli on Windows. Where one is a console, what the
// tool writes to it goes through the console's wide-character API, so that Russian shows as
// Russian whatever the console's code page, and the progress and status lines' controls through
// its cursor calls, so that they work on consoles that read no escape sequences (Windows XP, 7,
// the classic console of 10). To a file or a pipe the UTF-8 bytes go out as they are.
#pragma once

#include <memory>

namespace lirandol::cli {

// Whether the handle is a console (one whose mode can be read).
bool IsConsole(void* handle);

// Put first in the program, for its whole life: while it lives, std::cout, std::cerr and
// std::clog write to a console as above; its end writes out what is left.
class ConsoleOutput {
  public:
    ConsoleOutput();
    ~ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  private:
    struct Sinks;
    std::unique_ptr<Sinks> sinks_;
};

}  // namespace lirandol::cli
