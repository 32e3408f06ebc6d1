// SPDX-License-Identifier: GPL-3.0-or-later
// How the command line shows the engine's many acceptors at once (batch/Batch.h): one progress
// line per port, redrawn as the runs go on, the closing table, and the words for each outcome.
#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "batch/Batch.h"

namespace lirandol::cli {

// The failure as the command line tells it, with its full stop and the system's reason:
// DescribeError's text of the error, "Не удалось запустить поток для порта. (…)" for a worker
// that could not be started. Empty for no failure.
std::string FailureText(const PortFailure& failure);

// Draws one progress line per port on `out` (a terminal), redrawn as progress comes, at most
// every `every` (the drawing waits for progress; it never polls), and once more at the end.
class ProgressLines final : public BatchObserver {
  public:
    ProgressLines(std::ostream& out, const std::vector<std::string>& ports,
                  std::chrono::milliseconds every = std::chrono::milliseconds(200));
    void Progress(const std::string& port, std::size_t sent, std::size_t total) override;
    // The last drawing, with every line as it ended.
    void Finish();

  private:
    void Draw(bool redraw);

    std::ostream& out_;
    std::vector<std::string> ports_;
    std::vector<std::size_t> sent_;
    std::chrono::milliseconds every_;
    std::chrono::steady_clock::time_point drawn_;
};

// The closing table: port, duration, result.
void PrintRunTable(std::ostream& out, const std::vector<RunOutcome>& outcomes);

// How much of the image an interrupted run wrote: "записано 85 из 187 кадров".
std::string FramesWrittenText(std::size_t framesWritten);

// An interrupted run's result: "Прошивка прервана: записано 85 из 187 кадров".
std::string InterruptedText(std::size_t framesWritten);

// The journal's result for a run under way when a second signal ended the tool at once, the port
// not closed: "Прошивка прервана повторным сигналом: записано 85 из 187 кадров".
std::string EndedAtOnceText(std::size_t framesWritten);

// A run's result as the journal and station mode tell it: the failure's text, how far an
// interrupted run got, nothing for one programmed.
std::string RunResultText(const RunOutcome& outcome);

}  // namespace lirandol::cli
