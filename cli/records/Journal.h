// SPDX-License-Identifier: GPL-3.0-or-later
// --journal FILE: one CSV record per acceptor attempt, appended and flushed the moment the attempt
// ends. The file opens in a spreadsheet with its Cyrillic intact: UTF-8 with a byte-order mark,
// which is written, with the head line, only into a file that is still empty.
#pragma once

#include <mutex>
#include <string>

#include "cli/records/JournalRows.h"
#include "cli/records/LockedAppendFile.h"

namespace lirandol::cli {

// One attempt at one acceptor.
struct JournalEntry {
    std::string port;        // as the user named it
    std::string hardwareId;  // the adapter's, empty when unknown
    bool programmed = false;
    std::string error;  // why not, when not programmed
    int framesWritten = 0;
    double seconds = 0;
    int replies = 0;  // frames after which the acceptor answered
};

// The byte-order mark and the head line.
std::string JournalHead();

// The record of `entry`, made at `time` on `host`.
std::string JournalRecord(const std::string& time, const std::string& host,
                          const JournalEntry& entry);

class Journal : public JournalRows {
  public:
    // Opens (or creates) the journal and writes the head into it when empty, so that a journal
    // that cannot be written is known before any port is touched. Raises AppendFileError.
    explicit Journal(const std::string& path);

    // Appends the entry with the current local time and this computer's name. Safe to call from
    // several threads. Raises AppendFileError.
    void Record(const JournalEntry& entry) override;
    // The same for a process that ends at once: false, with nothing written, when the record
    // would have to wait for another writer (a thread of this process or another program).
    bool RecordAtOnce(const JournalEntry& entry) noexcept override;

  private:
    std::mutex mutex_;  // the file lock is the process's: threads of one process share it
    LockedAppendFile file_;
    std::string host_;
};

}  // namespace lirandol::cli
