// Many acceptors at once: every port probed at the same time, then every acceptor found programmed
// at the same time, each with a port object of its own on a thread of its own, so that nothing is
// shared between acceptors on the path of a frame.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lirandol::cli {

struct ProbeOutcome {
    std::string port;
    bool found = false;
    std::string error;  // the error's text, with its full stop; empty when none
};

// Probes every port at once, each for the one-second probe of a search. Results in list order.
std::vector<ProbeOutcome> ProbeAll(const std::vector<std::string>& ports);

struct RunOutcome {
    std::string port;
    bool programmed = false;
    std::string error;
    double seconds = 0;
};

// Programs every port at once with the run of one acceptor. With `progress` set, one progress
// line per port is drawn there and redrawn while the runs go on. Results in list order.
std::vector<RunOutcome> ProgramAll(const std::vector<std::string>& ports, std::ostream* progress);

// The closing table: port, result, duration.
void PrintRunTable(std::ostream& out, const std::vector<RunOutcome>& outcomes);

}  // namespace lirandol::cli
