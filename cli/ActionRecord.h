// What `find` and `program` tell beside their human texts: with --json, one object per probe, per
// acceptor found and per run as each happens, and a summary at the end; with --journal, one
// record per run as it ends. Safe to call from the batch workers' threads.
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
    void Found(const std::string& port);
    // Reads the hardware ids of the ports about to be programmed, while their adapters are
    // surely there (only with a journal: nothing else needs them).
    void NoteHardware(const std::vector<std::string>& ports);
    void RunEnded(const RunOutcome& outcome);

    // The summary of `command`, ending with `status`; returns the status, or 2 when a journal
    // record could not be written and the action otherwise went well.
    int Finish(const std::string& command, int status);

  private:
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
