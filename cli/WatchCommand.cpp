// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/WatchCommand.h"

#include <exception>
#include <map>
#include <ostream>

#include "cli/ExitCodes.h"
#include "cli/commands/SimulatedBench.h"
#include "cli/output/StationReport.h"
#include "cli/records/Journal.h"
#include "cli/records/JsonLines.h"
#include "cli/records/PortJson.h"
#include "link/PortWatcher.h"
#include "ui/ErrorBox.h"

namespace lirandol::cli {

namespace {

using Kind = StationEvent::Kind;

// Each attempt's journal record: the adapter's hardware id is read when the port's probe starts,
// while the adapter is surely still there.
class StationJournal {
  public:
    StationJournal(Journal* journal, std::ostream& err) : journal_(journal), err_(err) {}

    void Note(const StationEvent& event) {
        if (journal_ == nullptr) {
            return;
        }
        if (event.kind == Kind::Probing) {
            hardwareIds_[event.port] = HardwareIdOf(event.port);
            return;
        }
        if (event.kind != Kind::Programmed && event.kind != Kind::Failed &&
            event.kind != Kind::Interrupted) {
            return;
        }
        try {
            journal_->Record({event.port, hardwareIds_[event.port], event.kind == Kind::Programmed,
                              event.error, event.frames, event.seconds});
        } catch (const std::exception& e) {
            // The station goes on: the acceptor is programmed, only its record is lost, and
            // the user is told so at once.
            err_ << e.what() << '\n' << std::flush;
            failed_ = true;
        }
    }
    bool Failed() const { return failed_; }

  private:
    Journal* journal_;
    std::ostream& err_;
    std::map<std::string, std::string> hardwareIds_;
    bool failed_ = false;
};

}  // namespace

int RunWatch(const WatchOptions& options, const StationWork& work, StationControl& control,
             const WatchStreams& streams) {
    std::unique_ptr<SimulatedBench> bench;
    std::unique_ptr<PortWatcher> watcher;
    try {
        if (options.simulate) {
            bench = std::make_unique<SimulatedBench>();
            watcher = bench->Watcher();
        } else {
            watcher = CreatePortWatcher(options.ports);
        }
    } catch (const std::exception& e) {
        streams.err << ErrorBoxText(e.what()) << '\n';
        return kExitPortError;
    }

    JsonLines json(streams.out);
    StationConsole console(streams.out, options.json ? nullptr : streams.terminal);
    StationJournal journal(options.journal, streams.err);
    StationCounts counts;
    auto report = [&](const StationEvent& event, const StationCounts& now) {
        counts = now;
        journal.Note(event);
        if (options.json) {
            json.Write(StationEventJson(event));
        } else {
            console.Show(event, now);
        }
    };

    int status = kExitSuccess;
    try {
        counts = RunStation(*watcher, work, report, control, options.count);
    } catch (const std::exception& e) {
        console.Finish();  // the error on a line of its own, not after the status line
        streams.err << ErrorBoxText(e.what()) << '\n';
        status = kExitPortError;
    }
    console.Finish();
    if (status == kExitSuccess && options.stopStatus) {
        status = options.stopStatus();  // ended by a signal: 128 + its number
    }
    if (status == kExitSuccess && journal.Failed()) {
        status = kExitUsage;  // as for a journal that cannot be opened
    }
    if (options.json) {
        nlohmann::json summary = JsonEvent("summary");
        summary["command"] = "program";
        summary["watch"] = true;
        summary["programmed"] = counts.programmed;
        summary["failed"] = counts.failed;
        summary["exit"] = status;
        json.Write(summary);
    } else {
        streams.out << "Прошито: " << counts.programmed << ", ошибок: " << counts.failed << '\n'
                    << std::flush;
    }
    return status;
}

}  // namespace lirandol::cli
