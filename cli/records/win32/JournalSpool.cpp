// SPDX-License-Identifier: GPL-3.0-or-later
// Windows keeps no spool: a journal there is on a drive that stays, and the station refuses
// --spool with a reason rather than take it silently.
#include "cli/records/JournalSpool.h"

#include "cli/records/LockedAppendFile.h"

namespace lirandol::cli {

JournalSpool::JournalSpool(std::string journalPath, std::string folder)
    : journalPath_(std::move(journalPath)), folder_(std::move(folder)) {
    throw AppendFileError("журнал с очередью (--spool) ведётся только в Linux");
}

JournalSpool::~JournalSpool() = default;

void JournalSpool::Record(const JournalEntry&) {}

bool JournalSpool::RecordAtOnce(const JournalEntry&) noexcept {
    return false;
}

bool JournalSpool::Deliver() {
    return false;
}

}  // namespace lirandol::cli
