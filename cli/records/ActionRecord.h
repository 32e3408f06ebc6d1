// SPDX-License-Identifier: GPL-3.0-or-later
// What `find` and `program` tell beside their human texts: with --json, one object per probe, per
// acceptor found and per run as each happens, and a summary at the end; with --journal, one
// record per run as it ends, and one per probe that failed (a busy port, say), as station mode
// keeps them.
#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "batch/Batch.h"

namespace lirandol {
class AtQuickExit;
}

namespace lirandol::cli {

class Journal;
class JournalRows;
class JsonLines;

// The journal's side of every action, --all, one port and station mode alike: the adapters'
// hardware ids read while they are surely there, one record per attempt, and a record that could
// not be written told on `err` at once (the work goes on) and turned into exit status 2 at the
// end. The runs under way are kept too: a process that ends at once (a second signal) records
// each as cut short, where the journal can be written without waiting. Without a journal it does
// nothing. Safe to call from several threads.
class JournalSink {
  public:
    JournalSink(JournalRows* journal, std::ostream& err);
    ~JournalSink();
    JournalSink(const JournalSink&) = delete;
    JournalSink& operator=(const JournalSink&) = delete;

    // Reads the hardware id of `port`'s adapter, for the records of its next attempt.
    void NoteHardware(const std::string& port);
    // A run on `port` has begun; `frames` of it are written (any thread, as the frames go).
    void RunBegan(const std::string& port);
    void RunProgress(const std::string& port, std::size_t frames);
    // The record of `outcome`, with the hardware id noted for its port; its run is no longer
    // under way.
    void Record(const RunOutcome& outcome);
    // `status`, or 2 when a record could not be written and the action otherwise went well.
    int Status(int status) const;

  private:
    struct UnderWay {
        std::chrono::steady_clock::time_point began;
        std::size_t frames = 0;
    };
    // What a quick exit writes: a record for each run under way, those that need not wait.
    void RecordRunsUnderWayAtOnce() noexcept;

    JournalRows* journal_;
    std::ostream& err_;
    mutable std::mutex mutex_;  // guards what follows and err_
    std::map<std::string, std::string> hardwareIds_;
    bool failed_ = false;
    // Apart from the above, which a record holds while it is written: a run's progress never
    // waits for the disk.
    std::mutex runsMutex_;
    std::map<std::string, UnderWay> runs_;
    std::unique_ptr<AtQuickExit> atQuickExit_;  // last: it goes first
};

class ActionRecord {
  public:
    // Either may be null: nothing is told there. `err` gets a journal record that failed.
    ActionRecord(JsonLines* json, Journal* journal, std::ostream& err);

    void Probed(const ProbeOutcome& outcome);
    // The one-port-after-another search ended with `failure` on `port` (a probe that failed):
    // its --json object, a `probe` one for `find`, the `error` of the attempt for `program`,
    // which also has its journal record.
    void SearchFailed(const std::string& port, const PortFailure& failure, bool program);
    void Found(const std::string& port);
    // Reads the hardware ids of the ports about to be programmed, while their adapters are
    // surely there (only with a journal: nothing else needs them).
    void NoteHardware(const std::vector<std::string>& ports);
    // A run began on `port`, and has `frames` written: what a quick exit records of it.
    void RunBegan(const std::string& port) { journal_.RunBegan(port); }
    void RunProgress(const std::string& port, std::size_t frames) {
        journal_.RunProgress(port, frames);
    }
    void RunEnded(const RunOutcome& outcome);

    // The summary of `command`, ending with `status`; returns the status, or 2 when a journal
    // record could not be written and the action otherwise went well.
    int Finish(const std::string& command, int status);

  private:
    // The journal record of an attempt that failed in its probe.
    void ProbeFailed(const std::string& port, const PortFailure& failure);

    JsonLines* json_;
    JournalSink journal_;
    std::vector<std::string> found_;
    int programmed_ = 0;
    int failed_ = 0;
};

// Tells ActionRecord each run as it ends, and the progress to `lines` (the progress lines where
// there are some).
class RunsToRecord final : public BatchObserver {
  public:
    RunsToRecord(ActionRecord& record, BatchObserver* lines) : record_(record), lines_(lines) {}
    void Programming(const std::string& port) override { record_.RunBegan(port); }
    void Progress(const std::string& port, std::size_t sent, std::size_t total) override {
        record_.RunProgress(port, sent);
        if (lines_ != nullptr) {
            lines_->Progress(port, sent, total);
        }
    }
    void RunEnded(const RunOutcome& outcome) override { record_.RunEnded(outcome); }

  private:
    ActionRecord& record_;
    BatchObserver* lines_;
};

}  // namespace lirandol::cli
