// SPDX-License-Identifier: GPL-3.0-or-later
// Where the journal records of the attempts go: the journal itself, or the spool that keeps them
// for a journal on a stick that is not there.
#pragma once

namespace lirandol::cli {

struct JournalEntry;

class JournalRows {
  public:
    virtual ~JournalRows() = default;
    // Keeps the record of `entry`, made now. Safe to call from several threads. Raises
    // AppendFileError.
    virtual void Record(const JournalEntry& entry) = 0;
    // The same for a process that ends at once: false, with nothing kept, when the record would
    // have to wait for another writer.
    virtual bool RecordAtOnce(const JournalEntry& entry) noexcept = 0;
};

}  // namespace lirandol::cli
