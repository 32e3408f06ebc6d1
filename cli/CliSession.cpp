/*
 * Wires one command-line run together: the constructor configures the acceptor's port object,
 * routes its received-character events to a handler along with the view and the clock, and
 * attaches a trace writer to the error stream when asked. Find and Program each build a context
 * from the view, the port and the clock, and call the window's handlers. They close the view's
 * label or progress whether the handler returns or throws.
 */
#include "cli/CliSession.h"

#include <ostream>

#include "link/PortCommand.h"
#include "operations/PortSearch.h"
#include "operations/ProgrammingRun.h"

namespace lirandol::cli {

CliSession::CliSession(std::ostream& out, std::ostream& err, const SessionOptions& options)
    : view_(out, err, options.showProgress) {
    ApplyEu2PortSettings(eu2ComPort_);
    eu2ComPort_.OnRxChar = [this](TBComPort& sender, int count) {
        eu2ComPortRxChar(view_, clock_, sender, count);
    };
    if (options.trace) {
        trace_ = std::make_unique<TraceWriter>(err);
        trace_->Attach(eu2ComPort_);
    }
}

bool CliSession::Find(const std::vector<std::string>& ports) {
    SearchContext context{view_, eu2ComPort_, clock_, {}};
    if (!ports.empty()) {
        // A non-empty list replaces the port list the search would otherwise fill; the lambda
        // copies it in when the search asks for it.
        context.ports = [&ports](std::vector<std::string>& list) { list = ports; };
    }
    try {
        FindPortButtonClick(context);
    } catch (...) {
        view_.ShowLabel();
        throw;
    }
    view_.ShowLabel();
    return PortFound;
}

void CliSession::Program(const std::string& port) {
    if (!port.empty()) {
        // Programming a named port without a search: the run uses the same variable a search sets.
        FoundPortName = port;
    }
    RunContext context{view_, eu2ComPort_, clock_};
    try {
        ProgButtonClick(context);
    } catch (...) {
        view_.FinishProgress();
        throw;
    }
    view_.FinishProgress();
}

const std::string& CliSession::FoundPort() const {
    return FoundPortName;
}

}  // namespace lirandol::cli
