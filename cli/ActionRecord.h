// SPDX-License-Identifier: GPL-3.0-or-later
// What `find` and `program` tell beside their human texts: with --json, one object per probe, per
// acceptor found and per run as each happens, and a summary at the end; with --journal, one
// record per run as it ends, and one per probe that failed (a busy port, say), as station mode
// keeps them. Safe to call from the batch workers' threads.
#pragma once

#include <atomic>
#include <iosfwd>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/Batch.h"

namespace lirandol::cli {

class Journal;
class JsonLines;

class ActionRecord {
  public:
    // Either may be null: nothing is told there. `err` gets a journal record that failed.
    ActionRecord(JsonLines* json, Journal* journal, std::ostream& err);

    void Probed(const ProbeOutcome& outcome);
    // The one-port-after-another search ended with `error` on `port` (a probe that failed).
    void ProbeFailed(const std::string& port, const std::string& error);
    void Found(const std::string& port);
    // Reads the hardware ids of the ports about to be programmed, while their adapters are
    // surely there (only with a journal: nothing else needs them).
    void NoteHardware(const std::vector<std::string>& ports);
    void RunEnded(const RunOutcome& outcome);

    // The summary of `command`, ending with `status`; returns the status, or 2 when a journal
    // record could not be written and the action otherwise went well.
    int Finish(const std::string& command, int status);

  private:
    // Under the lock: the journal's record of `outcome`.
    void Record(const RunOutcome& outcome, const std::string& hardwareId);

    JsonLines* json_;
    Journal* journal_;
    std::ostream& err_;
    std::mutex mutex_;  // guards what follows and err_
    std::map<std::string, std::string> hardwareIds_;
    std::vector<std::string> found_;
    int programmed_ = 0;
    int failed_ = 0;
    bool journalFailed_ = false;
};

}  // namespace lirandol::cli
