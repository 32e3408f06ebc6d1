// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands/WatchCommand.h"

#include <exception>
#include <ostream>

#include "cli/ExitCodes.h"
#include "cli/commands/SimulatedBench.h"
#include "cli/lights/StatusLights.h"
#include "cli/output/StationReport.h"
#include "cli/records/ActionRecord.h"
#include "cli/records/JsonLines.h"
#include "cli/records/OutcomeJson.h"
#include "link/PortWatcher.h"
#include "ui/ErrorBox.h"

namespace lirandol::cli {

namespace {

using Kind = StationEvent::Kind;

// Each attempt's journal record: the adapter's hardware id is read when the port's probe starts,
// while the adapter is surely still there.
void RecordInJournal(JournalSink& journal, const StationEvent& event) {
    if (event.kind == Kind::Probing) {
        journal.NoteHardware(event.port);
    } else if (event.kind == Kind::Programmed || event.kind == Kind::Failed ||
               event.kind == Kind::Interrupted) {
        journal.Record(StationOutcome(event));
    }
}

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
    JournalSink journal(options.journal, streams.err);
    StationCounts counts;
    auto report = [&](const StationEvent& event, const StationCounts& now) {
        counts = now;
        RecordInJournal(journal, event);
        if (options.lights != nullptr) {
            options.lights->Show(event);
        }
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
    status = journal.Status(status);
    if (options.json) {
        nlohmann::json summary = SummaryJson("program", status);
        summary["watch"] = true;
        summary["programmed"] = counts.programmed;
        summary["failed"] = counts.failed;
        json.Write(summary);
    } else {
        streams.out << "Прошито: " << counts.programmed << ", ошибок: " << counts.failed << '\n'
                    << std::flush;
    }
    return status;
}

}  // namespace lirandol::cli
