// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's command line. The program itself needs none; the options are for users
// without an acceptor (--simulate), for choosing the ports to probe (--ports), and for the bench
// window (--bench, with the station's --journal and --count). Its help and its messages are in
// Russian, laid out as lirandol-cli's (ui/HelpLayout.h).
#pragma once

#include <QStringList>
#include <cstddef>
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
    // The help or the version line, for standard output; for a usage error its problem
    // ("неизвестный параметр --prot (может быть, --ports?)"), which StartUsageErrorText words.
    QString text;
};

// `arguments` as QCoreApplication gives them, the program's name first; the help is laid out
// `width` columns wide.
ParsedStart ParseStartOptions(const QStringList& arguments, std::size_t width = 80);

// Whether `arguments` may hold options of Qt's own (a dash and a word: -platform, -style), which
// QApplication takes out: a usage error found before then may be no error at all.
bool MayHoldQtOptions(const QStringList& arguments);

// What the program prints on standard error for a usage error's problem: the problem after the
// program's name, and where to read more.
QString StartUsageErrorText(const QString& problem);

}  // namespace lirandol
