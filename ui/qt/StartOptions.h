// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's command line. The program itself needs none; the options are for users
// without an acceptor (--simulate), for choosing the ports to probe (--ports), and for the bench
// window (--bench, with the station's --journal and --count).
#pragma once

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace lirandol {

struct StartOptions {
    bool simulate = false;  // start one virtual acceptor and probe only its port
    std::optional<std::vector<std::string>> ports;  // probe exactly these, in this order
    bool bench = false;                             // the bench window instead of the main window
    std::string journal;                            // --bench: the journal's file
    std::optional<int> count;  // --bench: done after this many acceptors are programmed
};

struct ParsedStart {
    enum class Outcome { Run, Help, Version, UsageError };
    Outcome outcome = Outcome::Run;
    StartOptions options;
    QString text;  // the help, the version line or the error, for standard output or error
};

// `arguments` as QCoreApplication gives them, the program's name first.
ParsedStart ParseStartOptions(const QStringList& arguments);

}  // namespace lirandol
