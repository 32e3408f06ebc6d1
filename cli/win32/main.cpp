// SPDX-License-Identifier: GPL-3.0-or-later
// lirandol-cli's entry point on Windows.
#include <string>
#include <vector>

#include "cli/CliMain.h"
#include "cli/output/win32/ConsoleOutput.h"
#include "common/win32/WideText.h"

// The arguments as the user typed them, in UTF-16 (the ANSI code page would turn a name outside
// it, such as a Cyrillic folder on a Western Windows, into question marks), given to the parser
// in UTF-8 as everywhere else.
extern "C" int wmain(int argc, wchar_t** argv) {
    const lirandol::cli::ConsoleOutput console;
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(lirandol::WideToUtf8(argv[i]));
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return lirandol::cli::CliMain(argc, pointers.data());
}
