// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ActionRecord.h"

#include <exception>
#include <ostream>

#include "cli/ExitCodes.h"
#include "cli/OutcomeJson.h"
#include "cli/records/Journal.h"
#include "cli/records/JsonLines.h"
#include "cli/records/PortJson.h"

namespace lirandol::cli {

ActionRecord::ActionRecord(JsonLines* json, Journal* journal, std::ostream& err)
    : json_(json), journal_(journal), err_(err) {}

// Every probe goes to JSON. Only probes with a non-empty error go on to the journal.
void ActionRecord::Probed(const ProbeOutcome& outcome) {
    if (json_ != nullptr) {
        json_->Write(ProbeJson(outcome));
    }
    if (!outcome.error.empty()) {
        ProbeFailed(outcome.port, outcome.error);
    }
}

// The outcome recorded has only port, state and error set. Its hardware id is read here, at the
// time of the failure, and is not taken from hardwareIds_.
void ActionRecord::ProbeFailed(const std::string& port, const std::string& error) {
    if (journal_ == nullptr) {
        return;
    }
    // An attempt at an acceptor that did not get as far as a run, as station mode records it.
    RunOutcome outcome;
    outcome.port = port;
    outcome.state = RunOutcome::State::Failed;
    outcome.error = error;
    std::lock_guard lock(mutex_);
    Record(outcome, HardwareIdOf(port));
}

// The caller holds mutex_, which also serialises writes to err_. A record that fails does not stop
// the action: its text goes to err_, and journalFailed_ later makes Finish turn success into
// kExitUsage.
void ActionRecord::Record(const RunOutcome& outcome, const std::string& hardwareId) {
    try {
        journal_->Record(JournalEntryOf(outcome, hardwareId));
    } catch (const std::exception& e) {
        err_ << e.what() << '\n' << std::flush;
        journalFailed_ = true;
    }
}

void ActionRecord::Found(const std::string& port) {
    {
        std::lock_guard lock(mutex_);
        found_.push_back(port);
    }
    if (json_ != nullptr) {
        json_->Write(JsonEvent("found", port));
    }
}

void ActionRecord::NoteHardware(const std::vector<std::string>& ports) {
    if (journal_ == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    for (const std::string& port : ports) {
        hardwareIds_[port] = HardwareIdOf(port);
    }
}

// Every state other than Programmed counts as failed, including Interrupted and NotReached. A port
// never passed to NoteHardware gets an empty id, because operator[] inserts one.
void ActionRecord::RunEnded(const RunOutcome& outcome) {
    if (json_ != nullptr) {
        json_->Write(RunJson(outcome));
    }
    std::lock_guard lock(mutex_);
    if (outcome.state == RunOutcome::State::Programmed) {
        ++programmed_;
    } else {
        ++failed_;
    }
    if (journal_ == nullptr) {
        return;
    }
    Record(outcome, hardwareIds_[outcome.port]);
}

// "found" lists ports in the order Found was called, which with concurrent workers is the order
// they finished. Only "program" gets the programmed and failed counts.
int ActionRecord::Finish(const std::string& command, int status) {
    std::lock_guard lock(mutex_);
    if (status == kExitSuccess && journalFailed_) {
        status = kExitUsage;  // as for a journal that cannot be opened
    }
    if (json_ != nullptr) {
        nlohmann::json summary = SummaryJson(command, status);
        summary["found"] = found_;
        if (command == "program") {
            summary["programmed"] = programmed_;
            summary["failed"] = failed_;
        }
        json_->Write(summary);
    }
    return status;
}

}  // namespace lirandol::cli
