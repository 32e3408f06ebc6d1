// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/BatchReport.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <ostream>

#include "cli/args/PortNames.h"
#include "cli/commands/PortTrouble.h"
#include "cli/output/ErrorText.h"
#include "cli/output/ProgressBar.h"
#include "protocol/CoinDataFrames.h"

namespace lirandol::cli {

std::string FailureText(const PortFailure& failure) {
    if (!failure) {
        return {};
    }
    try {
        std::rethrow_exception(failure.Error());
    } catch (const WorkerNotStarted& e) {
        return ThreadNotStartedText(e);
    } catch (const std::exception& e) {
        return DescribeError(e);
    } catch (...) {
        return DescribeError(std::runtime_error("?"));
    }
}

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
    if (it == ports_.end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(it - ports_.begin());
    sent_[index] = sent;
    if (!inPlace_) {
        if (sent * 4 / kCoinDataFrameCount > printed_[index] * 4 / kCoinDataFrameCount) {
            PrintLine(index);
            out_ << std::flush;
        }
        return;
    }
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
        if (sent_[i] != printed_[i]) {
            PrintLine(i);
        }
    }
    out_ << std::flush;
}

void ProgressLines::PrintLine(std::size_t port) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%-12s ", inPlace_ ? "\r\x1b[2K" : "",
                  PrintableName(ports_[port]).c_str());
    out_ << name
         << ProgressBar(static_cast<int>(sent_[port]), static_cast<int>(kCoinDataFrameCount))
         << '\n';
    printed_[port] = sent_[port];
}

void ProgressLines::Draw(bool redraw) {
    if (redraw) {
        out_ << "\x1b[" << ports_.size() << 'A';  // back to the first line
    }
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        PrintLine(i);
    }
    out_ << std::flush;
    drawn_ = std::chrono::steady_clock::now();
}

std::string FramesWrittenText(std::size_t framesWritten) {
    return "записано " + std::to_string(framesWritten) + " из " +
           std::to_string(kCoinDataFrameCount) + " кадров";
}

std::string InterruptedText(std::size_t framesWritten) {
    return "Прошивка прервана: " + FramesWrittenText(framesWritten);
}

std::string RunResultText(const RunOutcome& outcome) {
    if (StoppedState(outcome.state)) {
        return InterruptedText(outcome.framesWritten);
    }
    return FailureText(outcome.failure);
}

void PrintRunTable(std::ostream& out, const std::vector<RunOutcome>& outcomes) {
    out << "Порт         Время    Результат\n";
    for (const RunOutcome& outcome : outcomes) {
        char line[160];
        std::snprintf(line, sizeof line, "%-12s %5.1f с  ", PrintableName(outcome.port).c_str(),
                      outcome.seconds);
        out << line;
        switch (outcome.state) {
            case RunOutcome::State::Programmed:
                out << "прошит";
                break;
            case RunOutcome::State::Interrupted:
                out << "прервано: " << FramesWrittenText(outcome.framesWritten);
                break;
            case RunOutcome::State::NotReached:
                out << "не начато: прервано до первого кадра";
                break;
            case RunOutcome::State::Failed:
                out << FailureText(outcome.failure);
                break;
        }
        out << '\n';
    }
    out << std::flush;
}

}  // namespace lirandol::cli
