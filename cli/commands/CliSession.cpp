// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands/CliSession.h"

#include <exception>
#include <ostream>
#include <utility>

#include "cli/args/PortNames.h"
#include "cli/output/RunEndingText.h"
#include "cli/records/ErrorText.h"
#include "link/ComPortList.h"
#include "link/PortCommand.h"
#include "operations/PortSearch.h"

namespace lirandol::cli {

// The what() text puts the printable port name and ": " before the result, or is the result alone
// when no port is given; Port() and Result() keep both parts apart for the journal and --json.
ActionError::ActionError(std::string port, std::string result, PortFailure failure)
    : std::runtime_error(port.empty() ? result : PrintableName(port) + ": " + result),
      port_(std::move(port)),
      result_(std::move(result)),
      failure_(std::move(failure)) {}

CliSession::CliSession(std::ostream& out, std::ostream& err, const SessionOptions& options)
    : view_(out, err, options.showProgress), stop_(options.stop) {
    // Run progress is passed on to the caller's callback in frames sent.
    view_.OnFramesSent(options.progress);
    ApplyEu2PortSettings(eu2ComPort_);
    // Every port's receive event goes to the shared searchState_, clock and view, so the search
    // and the run both see replies through the same state.
    eu2ComPort_.OnRxChar = [this](TBComPort& sender, int count) {
        eu2ComPortRxChar(view_, clock_, searchState_, sender, count);
    };
    if (options.trace) {
        trace_ = std::make_unique<TraceWriter>(err);
        trace_->Attach(eu2ComPort_);
    }
}

Ending CliSession::Find(const std::vector<std::string>& ports, bool endAtReply) {
    // Once the list is there, every error is one of a port: the one the port object names then
    // (an open names it first), not the one the label showed last.
    bool listed = false;
    SearchContext context{view_,
                          eu2ComPort_,
                          clock_,
                          searchState_,
                          [&ports, &listed](std::vector<std::string>& list) {
                              if (ports.empty()) {
                                  GetComPortList(list);
                              } else {
                                  list = ports;
                              }
                              listed = true;
                          },
                          stop_,
                          {endAtReply ? &searchState_ : nullptr, true}};
    Ending ending = Ending::Completed;
    try {
        ending = FindPortButtonClick(context);
    } catch (const std::exception& e) {
        // The label is printed on both paths, so its last text shows before an error is reported.
        view_.ShowLabel();
        // Before listing, the port is empty, so the message is the error text alone.
        throw ActionError(listed ? eu2ComPort_.Port() : std::string(), DescribeError(e),
                          PortFailure(std::current_exception()));
    }
    view_.ShowLabel();
    return ending;
}

bool CliSession::Found() const {
    return searchState_.PortFound;
}

const std::string& CliSession::FoundPort() const {
    return searchState_.FoundPortName;
}

RunResult CliSession::Program(const std::string& port) {
    if (!port.empty()) {
        // Aimed at a port without a search: the run uses the state a search that found it sets.
        searchState_.TakeAsFound(port);
    }
    // Copied before the run, so an error is reported against the port the run was aimed at.
    const std::string target = searchState_.FoundPortName;
    RunContext context{view_, eu2ComPort_, clock_, searchState_, stop_};
    // Runs on success and on error alike, so that FramesSent() and Replies() hold the last run's
    // counts either way.
    const auto ended = [&] {
        framesSent_ = context.framesWritten;
        replies_ = context.replies;
        view_.FinishProgress();
        if (trace_) {
            trace_->Note(RepliesText(replies_));
        }
    };
    try {
        const RunResult result = ProgButtonClick(context);
        ended();
        return result;
    } catch (const std::exception& e) {
        ended();
        throw ActionError(target, DescribeError(e), PortFailure(std::current_exception()));
    }
}

}  // namespace lirandol::cli
