// SPDX-License-Identifier: GPL-3.0-or-later
// Whether what a program wrote to standard output got there. A full disk, a closed pipe (SIGPIPE
// is ignored, so the write fails instead of killing the program) or /dev/full must not pass for
// output written: the help, the port list and the image are what a script reads.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace lirandol {

// While it lives, what goes through std::cout is watched, so that the system's reason for the
// first write that failed is kept: the stream itself keeps only that one failed.
class StandardOutputCheck {
  public:
    StandardOutputCheck();
    ~StandardOutputCheck();
    StandardOutputCheck(const StandardOutputCheck&) = delete;
    StandardOutputCheck& operator=(const StandardOutputCheck&) = delete;

    // Writes out what std::cout and stdout still hold; when anything written to them did not get
    // out, the words for it with the system's reason ("не удалось записать на стандартный вывод
    // (На устройстве не осталось места)"), else nothing.
    std::optional<std::string> Failure();

  private:
    class Watch;
    std::unique_ptr<Watch> watch_;
};

}  // namespace lirandol
