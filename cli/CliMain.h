// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol-cli: finds an EU2 coin acceptor and writes its coin-data image, from the command line.
// The whole program but its entry point, which each platform has of its own (cli/linux/main.cpp,
// cli/win32/main.cpp): it readies the process and hands the arguments over in UTF-8.
#pragma once

namespace lirandol::cli {

// Parses the command line (`argv`: `argc` arguments in UTF-8, then a null pointer), runs the
// command and returns the exit status (cli/args/ExitCodes.h).
int CliMain(int argc, char** argv);

}  // namespace lirandol::cli
