// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands/Commands.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>

#include "cli/CliSession.h"
#include "cli/ExitCodes.h"
#include "cli/args/PortNames.h"
#include "cli/commands/Simulation.h"
#include "cli/output/BatchReport.h"
#include "cli/output/ErrorText.h"
#include "cli/records/ActionRecord.h"
#include "link/ComPortList.h"
#include "ui/StopSignals.h"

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
    for (const ProbeOutcome& outcome :
         ProbeAll(ports, &interruption.Token(), nullptr, &workers, openTimeout)) {
        record.Probed(outcome);
        if (outcome.found) {
            record.Found(outcome.port);
            found.push_back(outcome.port);
            streams.out << PrintableName(outcome.port) << '\n';
        } else if (outcome.failure) {
            portErrors = true;
            streams.err << PrintableName(outcome.port) << ": " << FailureText(outcome.failure)
                        << '\n';
        }
    }
    streams.out.flush();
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
        lines.emplace(streams.err, found);
    }
    RunsToRecord observer(record, lines ? &*lines : nullptr);
    const std::vector<RunOutcome> outcomes =
        ProgramAll(found, &interruption.Token(), &observer, &workers, openTimeout);
    if (lines) {
        lines->Finish();
    }
    PrintRunTable(streams.out, outcomes);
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

// One port after another, or the named port, and the run there.
int RunOne(const std::vector<std::string>& ports, const ActionOptions& options, bool program,
           Simulation* simulation, const Interruption& interruption, const Streams& streams,
           ActionRecord& record) {
    CliSession session(streams.out, streams.err,
                       {options.trace, program && streams.progressOnErr, &interruption.Token()});
    try {
        std::string target = options.port;
        if (target.empty()) {
            Ending searched = Ending::Completed;
            try {
                searched = session.Find(ports);
            } catch (const ActionError& e) {
                if (program && !e.Port().empty()) {
                    record.ProbeFailed(e.Port(), e.Failure());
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
        try {
            result = session.Program(target);
        } catch (const ActionError& e) {
            outcome.state = RunOutcome::State::Failed;
            outcome.failure = e.Failure();
            outcome.framesWritten = session.FramesSent();
            ended();
            throw;
        }
        outcome.framesWritten = result.framesWritten;
        outcome.state = StateOf(result);
        ended();
        if (result.ending == Ending::Stopped) {
            streams.err << PrintableName(target) << ": " << InterruptedText(result.framesWritten)
                        << ".\n";
            return interruption.ExitStatus();
        }
        streams.out << "Прошивка завершена: " << PrintableName(target) << '\n';
    } catch (const ActionError& e) {
        streams.err << e.what() << '\n';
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
