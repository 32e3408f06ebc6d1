// One run of the command-line tool: the acceptor's port object, a terminal view, the real clock,
// and the search and the programming run driven through them exactly as the window drives them.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "cli/ConsoleView.h"
#include "cli/TraceWriter.h"
#include "link/TBComPort.h"
#include "operations/Clock.h"

namespace lirandol::cli {

struct SessionOptions {
    bool trace = false;
    bool showProgress = false;
};

class CliSession {
  public:
    CliSession(std::ostream& out, std::ostream& err, const SessionOptions& options);

    // The search over `ports` (the installed list when empty). Returns whether an acceptor
    // answered; the label's texts are printed as they would show.
    bool Find(const std::vector<std::string>& ports);

    // The programming run on `port` (the port the last Find found when empty).
    void Program(const std::string& port = {});

    const std::string& FoundPort() const;

  private:
    ConsoleView view_;
    SystemClock clock_;
    std::unique_ptr<TraceWriter> trace_;
    TBComPort eu2ComPort_;
};

}  // namespace lirandol::cli
