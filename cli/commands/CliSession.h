// SPDX-License-Identifier: GPL-3.0-or-later
// One run of the command-line tool: the acceptor's port object, a terminal view, the real clock,
// and the search and the programming run driven through them exactly as the window drives them.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/PortFailure.h"
#include "cli/output/ConsoleView.h"
#include "cli/output/TraceWriter.h"
#include "link/TBComPort.h"
#include "operations/Clock.h"
#include "operations/ProgrammingRun.h"
#include "operations/SearchState.h"
#include "operations/StopToken.h"

namespace lirandol::cli {

struct SessionOptions {
    bool trace = false;
    bool showProgress = false;
    const StopToken* stop = nullptr;  // stops the search and the run at their next safe point
    std::function<void(std::size_t sent)> progress;  // told the frames of a run as they go
};

// An error that ended an action, with the text the tool reports it by: the port it happened on,
// the message, and the system's reason where there is one.
class ActionError : public std::runtime_error {
  public:
    // `port` empty: the error was no port's (the list of ports could not be read).
    ActionError(std::string port, std::string result, PortFailure failure = {});

    const std::string& Port() const noexcept { return port_; }
    // The message with its reason but without the port: what the journal's result column and
    // --json's "error" hold, the port being beside it.
    const std::string& Result() const noexcept { return result_; }
    // The error itself, for its kind and OS code.
    const PortFailure& Failure() const noexcept { return failure_; }

  private:
    std::string port_;
    std::string result_;
    PortFailure failure_;
};

class CliSession {
  public:
    CliSession(std::ostream& out, std::ostream& err, const SessionOptions& options);

    // The search over `ports` (the installed list when empty); the label's texts are printed as
    // they would show. A port whose device goes during its probe is its read error. With
    // `endAtReply` each probe ends as soon as the reply is recognised, rather than after the
    // window's whole second. Errors are raised as ActionError. Whether an acceptor answered:
    // Found().
    Ending Find(const std::vector<std::string>& ports, bool endAtReply = false);
    bool Found() const;
    const std::string& FoundPort() const;

    // The programming run on `port`, or on the port the last Find found when empty. A named port
    // is taken as found, as after a search that found it, so that a reply arriving during the
    // run changes nothing. Errors are raised as ActionError.
    RunResult Program(const std::string& port = {});
    // Frames the line took in the last run, also when an error ended it.
    std::size_t FramesSent() const { return framesSent_; }
    // Frames after which the acceptor answered in the last run.
    std::size_t Replies() const { return replies_; }

  private:
    ConsoleView view_;
    SystemClock clock_;
    SearchState searchState_;
    const StopToken* stop_;
    std::unique_ptr<TraceWriter> trace_;
    TBComPort eu2ComPort_;
    std::size_t framesSent_ = 0;
    std::size_t replies_ = 0;
};

}  // namespace lirandol::cli
