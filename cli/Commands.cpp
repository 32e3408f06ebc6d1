/*
 * Runs the find and program commands and turns their outcomes into exit statuses. RunFindOrProgram
 * takes the ports from the options or, with a simulation, from its virtual acceptors. With --all
 * it hands off to RunAll, which probes every port at once and then programs all the ones found.
 * Otherwise it drives a single CliSession: a search unless a port is named, then an optional
 * programming run. Interruption keeps the first signal and requests the shared stop token, so an
 * interrupted search or run on either path exits with that signal's status. After a completed run
 * on virtual acceptors, their memories are compared with the image.
 */
#include "cli/Commands.h"

#include <ostream>

#include "cli/Batch.h"
#include "cli/CliSession.h"
#include "cli/ErrorText.h"
#include "cli/ExitCodes.h"
#include "cli/PortNames.h"
#include "cli/Simulation.h"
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
int RunAll(std::vector<std::string> ports, bool program, const Simulation* simulation,
           const Interruption& interruption, const Streams& streams) {
    // An empty list means the installed ports; failing to list them is a port error before
    // anything is probed.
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
    for (const ProbeOutcome& outcome : ProbeAll(ports, &interruption.Token())) {
        if (outcome.found) {
            found.push_back(outcome.port);
            streams.out << PrintableName(outcome.port) << '\n';
        } else if (!outcome.error.empty()) {
            portErrors = true;
            streams.err << PrintableName(outcome.port) << ": " << outcome.error << '\n';
        }
    }
    streams.out.flush();
    // Interruption is checked before the found list, so a stopped search never reports not found
    // and never succeeds with a partial result.
    if (interruption.Requested()) {
        streams.err << kSearchInterrupted << '\n';
        return interruption.ExitStatus();
    }
    if (found.empty()) {
        streams.out << "Не найден\n";
        // With nothing found, errors outrank not found: three ports with one failing and none
        // answering give kExitPortError.
        return portErrors ? kExitPortError : kExitNotFound;
    }
    if (!program) {
        return portErrors ? kExitPortError : kExitSuccess;
    }
    // Progress goes to the error stream only when asked for; a null stream keeps the runs quiet.
    const std::vector<RunOutcome> outcomes =
        ProgramAll(found, streams.progressOnErr ? &streams.err : nullptr, &interruption.Token());
    PrintRunTable(streams.out, outcomes);
    bool stopped = false;
    for (const RunOutcome& outcome : outcomes) {
        // Probe errors from above carry into this flag. Interrupted or not-reached runs outrank
        // failures, and failures outrank an image mismatch.
        portErrors = portErrors || outcome.state == RunOutcome::State::Failed;
        stopped = stopped || outcome.state == RunOutcome::State::Interrupted ||
                  outcome.state == RunOutcome::State::NotReached;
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
    // compare_exchange replaces signal_ only while it still holds 0, so a second signal still
    // requests the stop but leaves the exit status as the first one set it.
    int none = 0;
    signal_.compare_exchange_strong(none, signal);
    token_.Request();
}

int Interruption::ExitStatus() const {
    return ExitStatusForSignal(signal_.load());
}

int RunFindOrProgram(const ActionOptions& options, bool program, Simulation* simulation,
                     const Interruption& interruption, const Streams& streams) {
    std::vector<std::string> ports = options.ports;
    // Virtual acceptors replace any --ports list, so a simulated run uses only their ports.
    if (simulation != nullptr) {
        ports = simulation->PortNames();
    }
    if (options.all) {
        return RunAll(ports, program, simulation, interruption, streams);
    }
    CliSession session(streams.out, streams.err,
                       {options.trace, program && streams.progressOnErr, &interruption.Token()});
    try {
        // A named port skips the search entirely.
        std::string target = options.port;
        if (target.empty()) {
            if (session.Find(ports) == Ending::Stopped) {
                streams.err << kSearchInterrupted << '\n';
                return interruption.ExitStatus();
            }
            if (!session.Found()) {
                return kExitNotFound;
            }
            target = session.FoundPort();
        }
        if (!program) {
            return kExitSuccess;
        }
        const RunResult result = session.Program(target);
        if (result.ending == Ending::Stopped) {
            streams.err << PrintableName(target)
                        << ": Прошивка прервана: " << FramesWrittenText(result.framesWritten)
                        << ".\n";
            return interruption.ExitStatus();
        }
        streams.out << "Прошивка завершена: " << PrintableName(target) << '\n';
    } catch (const ActionError& e) {
        streams.err << e.what() << '\n';
        return kExitPortError;
    }
    // Reached only after a completed programming run, since a plain find returned above; the
    // memory check can then turn success into kExitImageMismatch.
    if (simulation != nullptr && !ReportSimulatedMemory(*simulation, streams.out)) {
        return kExitImageMismatch;
    }
    return kExitSuccess;
}

}  // namespace lirandol::cli
