// SPDX-License-Identifier: GPL-3.0-or-later
// A journal on a removable stick, with a spool on the board's own disk: each record goes first
// into the spool (flushed to the disk before Record returns), and a thread of its own appends the
// spooled records to the journal, in order, whenever the journal's folder has a file system
// mounted on it. A stick that is missing at the start, pulled during a write or back again later
// never stops the station, and a record is never lost, cut or appended twice, a kill at any
// moment included:
//   - the spool's records are framed with their length, so one cut by a kill is known and
//     dropped (it was never acknowledged);
//   - the records waiting are appended together, in one write; before it the spool's state notes
//     the journal's size and which records it holds; records whose append a kill or a pulled
//     stick left unconfirmed are looked for in the journal past that size, in order, once the
//     journal is back, and appended again only from the first one that is not there;
//   - an append counts only when, after the data reached the stick, the journal's path still
//     names the file written (not one unmounted meanwhile).
// One station at a time uses a spool folder.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "cli/records/JournalRows.h"

namespace lirandol::cli {

class JournalSpool : public JournalRows {
  public:
    // Opens (creating them) the spool in `folder` for the journal `journalPath`, whose folder is
    // the stick's mount point. Raises AppendFileError when the spool cannot be kept or another
    // station uses it.
    JournalSpool(std::string journalPath, std::string folder);
    // Makes a last try at appending what is spooled; what is left waits for the next start.
    ~JournalSpool() override;
    JournalSpool(const JournalSpool&) = delete;
    JournalSpool& operator=(const JournalSpool&) = delete;

    void Record(const JournalEntry& entry) override;
    // Spooled at once when no other record is being spooled; the delivery is left to the next
    // start.
    bool RecordAtOnce(const JournalEntry& entry) noexcept override;

    // Appends what is spooled now, if the journal can take it; true when nothing is left.
    bool Deliver();

  private:
    struct State {
        std::uint64_t delivered = 0;    // the spool's bytes whose records are in the journal
        std::int64_t journalSize = -1;  // before the pending append, -1: none pending
        std::uint64_t pendingEnd = 0;   // the spool's bytes up to here are in the pending append
    };

    void AppendToSpool(const std::string& row);
    void AppendToSpoolLocked(const std::string& row);
    State ReadState() const;
    void WriteState(const State& state) const;
    bool JournalMounted() const;
    bool SettlePending(State& state, const std::string& spooled) const;
    bool DeliverFrom(State& state, const std::string& spooled);
    void Run();

    std::string journalPath_;
    std::string folder_;
    std::string host_;
    int rows_ = -1;  // the spool's records, locked for this station's life

    std::mutex rowsMutex_;     // guards appends to and the emptying of the spool's records
    std::mutex deliverMutex_;  // one delivery at a time
    std::mutex wakeMutex_;     // guards stopping_ and the wake-ups of the delivering thread
    std::condition_variable wake_;
    bool stopping_ = false;
    bool recorded_ = false;
    std::thread deliverer_;
};

}  // namespace lirandol::cli
