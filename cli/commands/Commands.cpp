// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands/Commands.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>

#include "cli/args/ExitCodes.h"
#include "cli/args/PortNames.h"
#include "cli/commands/CliSession.h"
#include "cli/commands/Simulation.h"
#include "cli/output/BatchReport.h"
#include "cli/output/RunEndingText.h"
#include "cli/records/ActionRecord.h"
#include "cli/records/ErrorText.h"
#include "link/ComPortList.h"
#include "process/StopSignals.h"

namespace lirandol::cli {

namespace {

constexpr const char* kSearchInterrupted = "Поиск прерван.";

// After a run on virtual acceptors: whether their memories hold the image, said and returned.
bool ReportSimulatedMemory(const Simulation& simulation, std::ostream& out) {
    const bool match = simulation.AllMatchImage();
    out << (match ? "Память монетоприёмника совпадает с образом"
                  : "Память монетоприёмника не совпадает с образом")
        << '\n'
        << std::flush;
    return match;
}

// --all: every listed port probed at once; with `program`, every acceptor found programmed at
// once. Every port's error is reported and makes the exit status 3, once every port is closed.
int RunAll(std::vector<std::string> ports, bool program, std::chrono::milliseconds openTimeout,
           const Simulation* simulation, const Interruption& interruption, const Streams& streams,
           ActionRecord& record) {
    if (ports.empty()) {
        try {
            GetComPortList(ports);
        } catch (const std::exception& e) {
            streams.err << DescribeError(e) << '\n';
            return kExitPortError;
        }
    }
    std::vector<std::string> found;
    bool portErrors = false;
    // Each port's worker probes it and then programs the acceptor it found.
    PortWorkers workers;
    const std::vector<ProbeOutcome> probes =
        ProbeAll(ports, &interruption.Token(), nullptr, &workers, openTimeout);
    // A line for every port probed, in the list's order: the name where an acceptor answered,
    // what kept it from answering on standard error where an error did.
    for (const ProbeOutcome& outcome : probes) {
        record.Probed(outcome);
        if (outcome.found) {
            record.Found(outcome.port);
            found.push_back(outcome.port);
            streams.out << PrintableName(outcome.port) << '\n' << std::flush;
        } else if (outcome.failure) {
            portErrors = true;
            streams.err << PrintableName(outcome.port) << ": " << ProbeResultText(outcome);
            if (ProbeFoundGone(outcome)) {
                streams.err << " (" << FailureText(outcome.failure) << ')';
            }
            streams.err << '\n' << std::flush;
        } else {
            streams.out << PrintableName(outcome.port) << ": " << ProbeResultText(outcome) << '\n'
                        << std::flush;
        }
    }
    if (interruption.Requested()) {
        streams.err << kSearchInterrupted << '\n';
        return interruption.ExitStatus();
    }
    if (found.empty()) {
        streams.out << "Не найден\n";
        return portErrors ? kExitPortError : kExitNotFound;
    }
    if (!program) {
        return portErrors ? kExitPortError : kExitSuccess;
    }
    record.NoteHardware(found);
    // The threads of the ports that did not answer are given back before the runs need theirs.
    workers.RetireIf([&found](const std::string& port) {
        return std::find(found.begin(), found.end(), port) == found.end();
    });
    std::optional<ProgressLines> lines;
    if (streams.progressOnErr) {
        lines.emplace(streams.err, found, streams.redrawOnErr);
    }
    RunsToRecord observer(record, lines ? &*lines : nullptr);
    const std::vector<RunOutcome> outcomes =
        ProgramAll(found, &interruption.Token(), &observer, &workers, openTimeout);
    if (lines) {
        lines->Finish();
    }
    PrintRunTable(streams.out, probes, outcomes);
    bool stopped = false;
    for (const RunOutcome& outcome : outcomes) {
        portErrors = portErrors || outcome.state == RunOutcome::State::Failed;
        stopped = stopped || StoppedState(outcome.state);
    }
    if (stopped) {
        return interruption.ExitStatus();
    }
    if (portErrors) {
        return kExitPortError;
    }
    if (simulation != nullptr && !ReportSimulatedMemory(*simulation, streams.out)) {
        return kExitImageMismatch;
    }
    return kExitSuccess;
}

}  // namespace

void Interruption::Stop(int signal) noexcept {
    int none = 0;
    signal_.compare_exchange_strong(none, signal);
    token_.Request();
}

int Interruption::ExitStatus() const {
    return ExitStatusForSignal(signal_.load());
}

namespace {

// The line of an error that ended `find` or `program`: after the port's name, for `program` how
// many frames went out and what to do next; for a port that went during its probe, that it went.
std::string ActionErrorText(const ActionError& error, bool program, std::size_t framesWritten) {
    if (error.Port().empty()) {
        return error.what();
    }
    const std::string port = PrintableName(error.Port()) + ": ";
    if (program) {
        return port + RunEndingText(error.Result(), error.Failure(), framesWritten);
    }
    if (error.Failure().ErrorKind() == PortErrorKind::DeviceGone) {
        return port + "отключён (" + error.Result() + ")";
    }
    return error.what();
}

// One port after another, or the named port, and the run there.
int RunOne(const std::vector<std::string>& ports, const ActionOptions& options, bool program,
           Simulation* simulation, const Interruption& interruption, const Streams& streams,
           ActionRecord& record) {
    std::string running;  // the port of the run under way, for the frames its journal record tells
    CliSession session(
        streams.out, streams.err,
        {options.trace, program && streams.progressOnErr, &interruption.Token(),
         [&record, &running](std::size_t sent) { record.RunProgress(running, sent); }});
    try {
        std::string target = options.port;
        // A named port is probed first, so that nothing is written to a line where no acceptor
        // answers; the probe ends as soon as it has.
        const bool probeNamed = !target.empty() && !options.noProbe;
        if (target.empty() || probeNamed) {
            Ending searched = Ending::Completed;
            try {
                searched = probeNamed ? session.Find({target}, true) : session.Find(ports);
            } catch (const ActionError& e) {
                if (!e.Port().empty()) {
                    record.SearchFailed(e.Port(), e.Failure(), program);
                }
                throw;
            }
            if (searched == Ending::Stopped) {
                streams.err << kSearchInterrupted << '\n';
                return interruption.ExitStatus();
            }
            if (!session.Found()) {
                return kExitNotFound;
            }
            target = session.FoundPort();
            record.Found(target);
        }
        if (!program) {
            return kExitSuccess;
        }
        record.NoteHardware({target});
        RunOutcome outcome;
        outcome.port = target;
        const auto began = std::chrono::steady_clock::now();
        auto ended = [&] {
            outcome.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            record.RunEnded(outcome);
        };
        RunResult result;
        running = target;
        record.RunBegan(target);
        try {
            result = session.Program(target);
        } catch (const ActionError& e) {
            outcome.state = RunOutcome::State::Failed;
            outcome.failure = e.Failure();
            outcome.framesWritten = session.FramesSent();
            outcome.replies = session.Replies();
            ended();
            throw;
        }
        outcome.framesWritten = result.framesWritten;
        outcome.replies = result.replies;
        outcome.state = StateOf(result);
        ended();
        if (result.ending == Ending::Stopped) {
            streams.err << PrintableName(target) << ": " << InterruptedText(result.framesWritten)
                        << ".\n";
            return interruption.ExitStatus();
        }
        streams.out << "Прошивка завершена: " << PrintableName(target) << ", "
                    << RepliesText(result.replies) << '\n';
    } catch (const ActionError& e) {
        streams.err << ActionErrorText(e, program, session.FramesSent()) << '\n';
        return kExitPortError;
    }
    if (simulation != nullptr && !ReportSimulatedMemory(*simulation, streams.out)) {
        return kExitImageMismatch;
    }
    return kExitSuccess;
}

}  // namespace

int RunFindOrProgram(const ActionOptions& options, bool program, Simulation* simulation,
                     const Interruption& interruption, const Streams& streams) {
    std::vector<std::string> ports = options.ports;
    if (simulation != nullptr) {
        ports = simulation->PortNames();
    }
    ActionRecord record(streams.json, program ? options.journal : nullptr, streams.err);
    const int status =
        options.all
            ? RunAll(ports, program, options.openTimeout, simulation, interruption, streams, record)
            : RunOne(ports, options, program, simulation, interruption, streams, record);
    return record.Finish(program ? "program" : "find", status);
}

}  // namespace lirandol::cli
