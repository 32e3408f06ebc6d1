// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/ActionRecord.h"

#include <exception>
#include <ostream>

#include "cli/ExitCodes.h"
#include "cli/records/Journal.h"
#include "cli/records/JsonLines.h"
#include "cli/records/OutcomeJson.h"
#include "cli/records/PortJson.h"

namespace lirandol::cli {

JournalSink::JournalSink(JournalRows* journal, std::ostream& err) : journal_(journal), err_(err) {}

void JournalSink::NoteHardware(const std::string& port) {
    if (journal_ == nullptr) {
        return;
    }
    std::string id = HardwareIdOf(port);
    std::lock_guard lock(mutex_);
    hardwareIds_[port] = std::move(id);
}

void JournalSink::Record(const RunOutcome& outcome) {
    if (journal_ == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    try {
        journal_->Record(JournalEntryOf(outcome, hardwareIds_[outcome.port]));
    } catch (const std::exception& e) {
        // The work goes on: the acceptor is programmed, only its record is lost, and the user
        // is told so at once.
        err_ << e.what() << '\n' << std::flush;
        failed_ = true;
    }
}

int JournalSink::Status(int status) const {
    std::lock_guard lock(mutex_);
    return status == kExitSuccess && failed_ ? kExitUsage  // as for a journal not opened
                                             : status;
}

ActionRecord::ActionRecord(JsonLines* json, Journal* journal, std::ostream& err)
    : json_(json), journal_(journal, err) {}

void ActionRecord::Probed(const ProbeOutcome& outcome) {
    if (json_ != nullptr) {
        json_->Write(ProbeJson(outcome));
    }
    if (outcome.failure) {
        ProbeFailed(outcome.port, outcome.failure);
    }
}

void ActionRecord::ProbeFailed(const std::string& port, const PortFailure& failure) {
    // An attempt at an acceptor that did not get as far as a run, as station mode records it.
    RunOutcome outcome;
    outcome.port = port;
    outcome.state = RunOutcome::State::Failed;
    outcome.failure = failure;
    journal_.NoteHardware(port);
    journal_.Record(outcome);
}

void ActionRecord::Found(const std::string& port) {
    found_.push_back(port);
    if (json_ != nullptr) {
        json_->Write(JsonEvent("found", port));
    }
}

void ActionRecord::NoteHardware(const std::vector<std::string>& ports) {
    for (const std::string& port : ports) {
        journal_.NoteHardware(port);
    }
}

void ActionRecord::RunEnded(const RunOutcome& outcome) {
    if (json_ != nullptr) {
        json_->Write(RunJson(outcome));
    }
    if (outcome.state == RunOutcome::State::Programmed) {
        ++programmed_;
    } else {
        ++failed_;
    }
    journal_.Record(outcome);
}

int ActionRecord::Finish(const std::string& command, int status) {
    status = journal_.Status(status);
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
