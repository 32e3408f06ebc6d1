// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/BatchReport.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "cli/args/PortNames.h"
#include "cli/output/ProgressBar.h"
#include "cli/output/RunEndingText.h"
#include "protocol/CoinDataFrames.h"

namespace lirandol::cli {

// One line per port, in the order of `ports`. Draw(false) prints them once here, so a later redraw
// can move back up exactly ports.size() lines.
ProgressLines::ProgressLines(std::ostream& out, const std::vector<std::string>& ports, bool inPlace,
                             std::chrono::milliseconds every)
    : out_(out),
      ports_(ports),
      sent_(ports.size(), 0),
      printed_(ports.size(), 0),
      inPlace_(inPlace),
      every_(every) {
    Draw(false);
}

void ProgressLines::Progress(const std::string& port, std::size_t sent, std::size_t) {
    const auto it = std::find(ports_.begin(), ports_.end(), port);
    // A port not in the list is ignored.
    if (it == ports_.end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(it - ports_.begin());
    sent_[index] = sent;
    if (!inPlace_) {
        // Without in-place drawing, a line is printed at each quarter crossed. With 200 frames,
        // sent 49 gives 0 quarters and sent 50 gives 1, so lines appear at 50, 100, 150 and 200.
        if (sent * 4 / kCoinDataFrameCount > printed_[index] * 4 / kCoinDataFrameCount) {
            PrintLine(index);
            out_ << std::flush;
        }
        return;
    }
    // In-place redraws are held to one per `every`. Finish always draws, so the last counts show.
    if (std::chrono::steady_clock::now() - drawn_ >= every_) {
        Draw(true);
    }
}

void ProgressLines::Finish() {
    if (inPlace_) {
        Draw(true);
        return;
    }
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        // A port that ended between two quarters still gets its final line. A count already
        // printed is not printed again.
        if (sent_[i] != printed_[i]) {
            PrintLine(i);
        }
    }
    out_ << std::flush;
}

void ProgressLines::PrintLine(std::size_t port) {
    char name[64];
    // In place, each line begins with a carriage return and ANSI erase-line before the name, which
    // is padded to 12 characters.
    std::snprintf(name, sizeof name, "%s%-12s ", inPlace_ ? "\r\x1b[2K" : "",
                  PrintableName(ports_[port]).c_str());
    out_ << name
         << ProgressBar(static_cast<int>(sent_[port]), static_cast<int>(kCoinDataFrameCount))
         << '\n';
    printed_[port] = sent_[port];
}

void ProgressLines::Draw(bool redraw) {
    if (redraw) {
        // ANSI cursor-up by the number of ports. Each line ends with a newline, so the cursor sits
        // just below the last one.
        out_ << "\x1b[" << ports_.size() << 'A';  // back to the first line
    }
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        PrintLine(i);
    }
    out_ << std::flush;
    drawn_ = std::chrono::steady_clock::now();
}

namespace {

// The columns follow PrintRow: a 12-wide name and a space, then the time, then two spaces.
constexpr const char* kTableHead = "Порт         Время    Результат\n";
// The time column of a port that was only probed, as wide as a run's "  6.7 с".
constexpr const char* kNoRunTime = "      —";

void PrintRow(std::ostream& out, const std::string& port, const std::string& seconds,
              const std::string& result) {
    char line[160];
    std::snprintf(line, sizeof line, "%-12s %s  ", PrintableName(port).c_str(), seconds.c_str());
    out << line << result << '\n';
}

std::string RunRowText(const RunOutcome& outcome) {
    switch (outcome.state) {
        case RunOutcome::State::Programmed:
            // A failed run falls out of the switch to the shared failure text below.
            return "прошит, " + RepliesText(outcome.replies);
        case RunOutcome::State::Interrupted:
            return "прервано: " + FramesWrittenText(outcome.framesWritten) + ", " +
                   RepliesText(outcome.replies);
        case RunOutcome::State::NotReached:
            return "не начато: прервано до первого кадра";
        case RunOutcome::State::Failed:
            break;
    }
    return RunEndingText(FailureText(outcome.failure), outcome.failure, outcome.framesWritten,
                         outcome.replies);
}

void PrintRunRow(std::ostream& out, const RunOutcome& outcome) {
    char seconds[32];
    // %5.1f gives "  6.7 с" for 6.7 s, as wide as kNoRunTime.
    std::snprintf(seconds, sizeof seconds, "%5.1f с", outcome.seconds);
    PrintRow(out, outcome.port, seconds, RunRowText(outcome));
}

}  // namespace

bool ProbeFoundGone(const ProbeOutcome& outcome) {
    // Only a failure of kind DeviceGone counts. No failure gives false.
    return outcome.failure && outcome.failure.ErrorKind() == PortErrorKind::DeviceGone;
}

std::string ProbeResultText(const ProbeOutcome& outcome) {
    if (ProbeFoundGone(outcome)) {
        return "отключён";
    }
    // A probe with no failure is a port that did not answer.
    return outcome.failure ? FailureText(outcome.failure) : "не ответил";
}

void PrintRunTable(std::ostream& out, const std::vector<RunOutcome>& outcomes) {
    out << kTableHead;
    for (const RunOutcome& outcome : outcomes) {
        PrintRunRow(out, outcome);
    }
    out << std::flush;
}

// One row per probe, in probe order; the run is matched by its port name. A found port with a run
// shows the run. A failure other than a vanished device shows with the advice for zero frames
// written. Anything else shows the probe's own result.
void PrintRunTable(std::ostream& out, const std::vector<ProbeOutcome>& probes,
                   const std::vector<RunOutcome>& runs) {
    out << kTableHead;
    for (const ProbeOutcome& probe : probes) {
        const auto run = std::find_if(runs.begin(), runs.end(), [&probe](const RunOutcome& r) {
            return r.port == probe.port;
        });
        if (probe.found && run != runs.end()) {
            PrintRunRow(out, *run);
        } else if (probe.failure && !ProbeFoundGone(probe)) {
            // The error kept the run from its port: how far it got (nowhere) and what to do.
            PrintRow(out, probe.port, kNoRunTime,
                     RunEndingText(FailureText(probe.failure), probe.failure, 0));
        } else {
            PrintRow(out, probe.port, kNoRunTime, ProbeResultText(probe));
        }
    }
    out << std::flush;
}

}  // namespace lirandol::cli
