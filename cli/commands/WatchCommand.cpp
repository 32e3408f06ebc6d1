// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands/WatchCommand.h"

#include <exception>
#include <optional>
#include <ostream>

#include "cli/args/ExitCodes.h"
#include "cli/commands/SimulatedBench.h"
#include "cli/lights/StatusLights.h"
#include "cli/output/BatchReport.h"
#include "cli/output/StationReport.h"
#include "cli/records/ActionRecord.h"
#include "cli/records/JsonLines.h"
#include "cli/records/OutcomeJson.h"
#include "link/PortWatcher.h"

namespace lirandol::cli {

namespace {

using Kind = StationEvent::Kind;

}  // namespace

// The adapter's hardware id is read when the port's probe starts, while the adapter is surely
// still there.
void RecordInJournal(JournalSink& journal, const StationEvent& event) {
    if (event.kind == Kind::Probing) {
        journal.NoteHardware(event.port);
    } else if (event.kind == Kind::Programming) {
        journal.RunBegan(event.port);
    } else if (event.kind == Kind::Programmed || event.kind == Kind::Failed ||
               event.kind == Kind::Interrupted) {
        journal.Record(StationOutcome(event));
    }
}

namespace {

// The closing line, or the --json summary; returns `status`.
int Summary(const WatchOptions& options, const WatchStreams& streams, const StationCounts& counts,
            int status) {
    if (options.json) {
        nlohmann::json summary = SummaryJson("program", status);
        summary["watch"] = true;
        summary["programmed"] = counts.programmed;
        summary["failed"] = counts.failed;
        JsonLines(streams.out).Write(summary);
    } else {
        streams.out << "Прошито: " << counts.programmed << ", ошибок: " << counts.failed << '\n'
                    << std::flush;
    }
    return status;
}

// The watch of ports failed, at the start (`counts` none: nothing to sum up but for --json) or
// later: said with its reason on standard error and with --json as an error object, then the
// summary.
int WatchFailed(const WatchOptions& options, const WatchStreams& streams,
                const PortFailure& failure, const std::optional<StationCounts>& counts,
                int status = kExitPortError) {
    streams.err << FailureText(failure) << '\n' << std::flush;
    if (options.json) {
        JsonLines(streams.out).Write(CommandErrorJson(failure));
    } else if (!counts) {
        return status;
    }
    return Summary(options, streams, counts.value_or(StationCounts{}), status);
}

}  // namespace

int RunWatch(const WatchOptions& options, const std::function<StationWork(PortRunProgress)>& work,
             StationControl& control, const WatchStreams& streams) {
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
        return WatchFailed(options, streams, PortFailure(std::current_exception()), std::nullopt);
    }

    JsonLines json(streams.out);
    StationConsole console(streams.out, options.json ? nullptr : streams.terminal,
                           streams.terminalMovesCursor);
    JournalSink journal(options.journal, streams.err);
    const StationWork stationWork = work(
        [&journal](const std::string& port, std::size_t sent) { journal.RunProgress(port, sent); });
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

    try {
        counts = RunStation(*watcher, stationWork, report, control, options.count);
    } catch (const std::exception& e) {
        console.Finish();  // the error on a line of its own, not after the status line
        return WatchFailed(options, streams, PortFailure(std::current_exception()), counts,
                           journal.Status(kExitPortError));
    }
    console.Finish();
    int status = kExitSuccess;
    if (options.stopStatus) {
        status = options.stopStatus();  // ended by a signal: 128 + its number
    }
    return Summary(options, streams, counts, journal.Status(status));
}

}  // namespace lirandol::cli
