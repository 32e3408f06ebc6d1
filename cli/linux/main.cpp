// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol-cli's entry point on Linux.
#include <csignal>

#include "cli/CliMain.h"
#include "process/linux/StandardStreams.h"

int main(int argc, char** argv) {
    // Before anything is opened: a journal must never become standard error.
    lirandol::OpenClosedStandardStreams();
    // A reader of the output that goes away (`| head`) ends the output, not the programming: the
    // writes then fail quietly instead of killing the tool in the middle of a run.
    std::signal(SIGPIPE, SIG_IGN);
    return lirandol::cli::CliMain(argc, argv);
}
