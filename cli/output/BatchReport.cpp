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

ProgressLines::ProgressLines(std::ostream& out, const std::vector<std::string>& ports,
                             std::chrono::milliseconds every)
    : out_(out), ports_(ports), sent_(ports.size(), 0), every_(every) {
    Draw(false);
}

void ProgressLines::Progress(const std::string& port, std::size_t sent, std::size_t) {
    const auto it = std::find(ports_.begin(), ports_.end(), port);
    if (it == ports_.end()) {
        return;
    }
    sent_[static_cast<std::size_t>(it - ports_.begin())] = sent;
    if (std::chrono::steady_clock::now() - drawn_ >= every_) {
        Draw(true);
    }
}

void ProgressLines::Finish() {
    Draw(true);
}

void ProgressLines::Draw(bool redraw) {
    const int total = static_cast<int>(kCoinDataFrameCount);
    if (redraw) {
        out_ << "\x1b[" << ports_.size() << 'A';  // back to the first line
    }
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        char port[64];
        std::snprintf(port, sizeof port, "\r\x1b[2K%-12s ", PrintableName(ports_[i]).c_str());
        out_ << port << ProgressBar(static_cast<int>(sent_[i]), total) << '\n';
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

std::string EndedAtOnceText(std::size_t framesWritten) {
    return "Прошивка прервана повторным сигналом: " + FramesWrittenText(framesWritten);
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
