// SPDX-License-Identifier: GPL-3.0-or-later
// What ended a port's probe or run with an error, kept as the error object itself: its kind, its
// OS code and what station mode makes of it are read from it here, and its text is made by the
// front end that shows it (the window, the command line, the journal), in the user's language.
#pragma once

#include <exception>
#include <optional>
#include <system_error>

#include "link/EComPort.h"

namespace lirandol {

// A port's worker whose thread the system would not start (a limit on the user's threads): the
// std::system_error of the thread's start, told apart from one a probe or a run raised.
class WorkerNotStarted : public std::system_error {
  public:
    explicit WorkerNotStarted(const std::system_error& error) : std::system_error(error) {}
};

// What kept a probe or a run from a port, where station mode treats it otherwise than as the
// acceptor's failure: it tries again later, or takes the port as unplugged.
enum class PortTrouble {
    None,
    NoThread,  // the system gave no thread for the port's worker or its event thread
    Busy,      // another program holds the port
    Gone,      // the port is not there (any more), or its device went once it was opened
};

// The trouble an error raised by a probe or a run stands for.
PortTrouble TroubleOf(const std::exception& error);

// The error is read once, when the failure is made: its kind, its code and its trouble are kept
// beside it.
class PortFailure {
  public:
    PortFailure() = default;  // none
    explicit PortFailure(std::exception_ptr error);
    template <typename Error>
    static PortFailure Of(const Error& error) {
        return PortFailure(std::make_exception_ptr(error));
    }

    explicit operator bool() const { return error_ != nullptr; }
    const std::exception_ptr& Error() const { return error_; }

    // The error's kind: an EComPort's own, ThreadFailed for a worker not started, none for any
    // other error (and for no failure).
    const std::optional<PortErrorKind>& ErrorKind() const { return kind_; }
    // The OS code with its category; empty when the error carries none.
    const std::error_code& OsCode() const { return osCode_; }
    PortTrouble Trouble() const { return trouble_; }

    bool operator==(const PortFailure&) const = default;

  private:
    std::exception_ptr error_;
    std::optional<PortErrorKind> kind_;
    std::error_code osCode_;
    PortTrouble trouble_ = PortTrouble::None;
};

}  // namespace lirandol
