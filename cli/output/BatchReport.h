// SPDX-License-Identifier: GPL-3.0-or-later
// How the command line shows the engine's many acceptors at once (batch/Batch.h): one progress
// line per port, redrawn as the runs go on, the closing table, and the words for each outcome
// (those that the records share, cli/records/OutcomeText.h, come with this header).
#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "batch/Batch.h"
#include "cli/records/OutcomeText.h"

namespace lirandol::cli {

// Draws one progress line per port on `out` (a terminal). Where the terminal moves its cursor
// (`inPlace`), the lines are redrawn where they are as progress comes, at most every `every` (the
// drawing waits for progress; it never polls), and once more at the end. Where it does not, no
// escape sequence is sent: the lines are printed one after another, all at the start, a port's
// again as its run passes each quarter of the image, and at the end those that changed since.
class ProgressLines final : public BatchObserver {
  public:
    ProgressLines(std::ostream& out, const std::vector<std::string>& ports, bool inPlace,
                  std::chrono::milliseconds every = std::chrono::milliseconds(200));
    void Progress(const std::string& port, std::size_t sent, std::size_t total) override;
    // The last drawing, with every line as it ended.
    void Finish();

  private:
    void Draw(bool redraw);
    void PrintLine(std::size_t port);

    std::ostream& out_;
    std::vector<std::string> ports_;
    std::vector<std::size_t> sent_;
    std::vector<std::size_t> printed_;  // without `inPlace`: the count each line last showed
    bool inPlace_;
    std::chrono::milliseconds every_;
    std::chrono::steady_clock::time_point drawn_;
};

// The closing table: port, duration, result (how many frames the acceptor answered beside it).
void PrintRunTable(std::ostream& out, const std::vector<RunOutcome>& outcomes);

// The same with a row for every port probed, in the probes' order: the run of a port where an
// acceptor answered, what the probe found on the others ("не ответил", "отключён", its error).
void PrintRunTable(std::ostream& out, const std::vector<ProbeOutcome>& probes,
                   const std::vector<RunOutcome>& runs);

// A port where no acceptor answered, as a row tells it: "не ответил", "отключён" for a device
// that went during its probe, or the failure's text.
std::string ProbeResultText(const ProbeOutcome& outcome);

// Whether the probe's port went away during it (an adapter pulled out).
bool ProbeFoundGone(const ProbeOutcome& outcome);

}  // namespace lirandol::cli
