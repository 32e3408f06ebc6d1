// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/ActionRecord.h"

#include <exception>
#include <ostream>

#include "cli/args/ExitCodes.h"
#include "cli/records/Journal.h"
#include "cli/records/JsonLines.h"
#include "cli/records/OutcomeJson.h"
#include "cli/records/OutcomeText.h"
#include "cli/records/PortJson.h"
#include "common/QuickExit.h"

namespace lirandol::cli {

JournalSink::JournalSink(JournalRows* journal, std::ostream& err) : journal_(journal), err_(err) {
    if (journal_ != nullptr) {
        // A quick-exit handler is registered only when there is a journal. It captures this, and
        // atQuickExit_ is the last member, so it is destroyed first and the handler goes before
        // the maps it reads.
        atQuickExit_ = std::make_unique<AtQuickExit>([this] { RecordRunsUnderWayAtOnce(); });
    }
}

JournalSink::~JournalSink() = default;

void JournalSink::RunBegan(const std::string& port) {
    if (journal_ == nullptr) {
        return;
    }
    std::lock_guard lock(runsMutex_);
    // A new run on a port replaces any earlier entry for that port, with zero frames and a fresh
    // start time.
    runs_[port] = {std::chrono::steady_clock::now(), 0};
}

void JournalSink::RunProgress(const std::string& port, std::size_t frames) {
    if (journal_ == nullptr) {
        return;
    }
    std::lock_guard lock(runsMutex_);
    // Progress for a port with no run under way, such as one already recorded, is dropped.
    if (const auto run = runs_.find(port); run != runs_.end()) {
        run->second.frames = frames;
    }
}

void JournalSink::RecordRunsUnderWayAtOnce() noexcept {
    try {
        // Held only for a moment by anyone: taken. The other lock is held while a record is
        // written: a quick exit does not wait for it.
        std::lock_guard runs(runsMutex_);
        const std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        for (const auto& [port, run] : runs_) {
            // hardwareIds_[port] gives an empty id for a port never noted. As an example, a run
            // begun 3.5 s ago with 120 frames written is recorded as not programmed, with 120
            // frames and 3.5 seconds.
            const JournalEntry entry{port,
                                     hardwareIds_[port],
                                     false,
                                     EndedAtOnceText(run.frames),
                                     static_cast<int>(run.frames),
                                     std::chrono::duration<double>(now - run.began).count()};
            // RecordAtOnce's false return is ignored: a run that could not be written at once is
            // simply not recorded.
            journal_->RecordAtOnce(entry);
        }
    } catch (...) {
        // The process ends in a moment: what could not be recorded is not.
    }
}

void JournalSink::NoteHardware(const std::string& port) {
    if (journal_ == nullptr) {
        return;
    }
    // The id is read before mutex_ is taken, so a slow read does not hold up records written by
    // other threads.
    std::string id = HardwareIdOf(port);
    std::lock_guard lock(mutex_);
    hardwareIds_[port] = std::move(id);
}

void JournalSink::Record(const RunOutcome& outcome) {
    if (journal_ == nullptr) {
        return;
    }
    {
        std::lock_guard runs(runsMutex_);
        // The run leaves runs_ before its record is written, so a quick exit from here on no
        // longer records it as cut short. runsMutex_ is released before mutex_ is taken, so this
        // method never holds both locks at once.
        runs_.erase(outcome.port);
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
    // Only a success is turned into kExitUsage by a lost record; any other status is returned as
    // it came.
    return status == kExitSuccess && failed_ ? kExitUsage  // as for a journal not opened
                                             : status;
}

ActionRecord::ActionRecord(JsonLines* json, Journal* journal, std::ostream& err)
    : json_(json), journal_(journal, err) {}

void ActionRecord::Probed(const ProbeOutcome& outcome) {
    if (json_ != nullptr) {
        json_->Write(ProbeJson(outcome));
    }
    // Only a failed probe gets a journal record; a successful one is told in JSON alone.
    if (outcome.failure) {
        ProbeFailed(outcome.port, outcome.failure);
    }
}

namespace {

// An attempt at an acceptor that did not get as far as a run, as station mode records it.
RunOutcome ProbeFailure(const std::string& port, const PortFailure& failure) {
    RunOutcome outcome;
    outcome.port = port;
    outcome.state = RunOutcome::State::Failed;
    outcome.failure = failure;
    return outcome;
}

}  // namespace

void ActionRecord::ProbeFailed(const std::string& port, const PortFailure& failure) {
    // The hardware id is read first, so that the record written next carries it.
    journal_.NoteHardware(port);
    journal_.Record(ProbeFailure(port, failure));
}

void ActionRecord::SearchFailed(const std::string& port, const PortFailure& failure, bool program) {
    if (json_ != nullptr) {
        // For program, the JSON object is a run in the Failed state; for find, it is a probe
        // object whose second field is false.
        json_->Write(program ? RunJson(ProbeFailure(port, failure))
                             : ProbeJson({port, false, failure}));
    }
    if (program) {
        ProbeFailed(port, failure);
    }
}

void ActionRecord::Found(const std::string& port) {
    // Found ports are kept even without --json; the summary is built only when JSON is written.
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
    // Every state other than Programmed is counted as failed.
    if (outcome.state == RunOutcome::State::Programmed) {
        ++programmed_;
    } else {
        ++failed_;
    }
    journal_.Record(outcome);
}

int ActionRecord::Finish(const std::string& command, int status) {
    // The journal's status is applied first, so the summary shows the status the process ends
    // with.
    status = journal_.Status(status);
    if (json_ != nullptr) {
        nlohmann::json summary = SummaryJson(command, status);
        summary["found"] = found_;
        // Only the program summary carries the programmed and failed counts.
        if (command == "program") {
            summary["programmed"] = programmed_;
            summary["failed"] = failed_;
        }
        json_->Write(summary);
    }
    return status;
}

}  // namespace lirandol::cli
