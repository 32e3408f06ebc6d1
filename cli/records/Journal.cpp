// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/records/Journal.h"

#include <cstdio>

#include "cli/records/Csv.h"
#include "cli/records/HostName.h"
#include "cli/records/LocalTime.h"

namespace lirandol::cli {

std::string JournalHead() {
    // The byte-order mark goes before the head record. The head is handed to every append, so
    // whichever writer finds the file empty writes it.
    return "\xEF\xBB\xBF" +
           CsvRecord({"Время", "Компьютер", "Порт", "Идентификатор адаптера", "Результат",
                      "Кадров записано", "Длительность, с", "Кадров с ответом"});
}

std::string JournalRecord(const std::string& time, const std::string& host,
                          const JournalEntry& entry) {
    char seconds[32];
    // The duration is shown with one decimal, so 3.46 s is written as "3.5".
    std::snprintf(seconds, sizeof seconds, "%.1f", entry.seconds);
    // The result column holds "прошит" for a programmed acceptor, otherwise the error text.
    return CsvRecord({time, host, entry.port, entry.hardwareId,
                      entry.programmed ? "прошит" : entry.error,
                      std::to_string(entry.framesWritten), seconds, std::to_string(entry.replies)});
}

Journal::Journal(const std::string& path) : file_(path), host_(HostName()) {
    try {
        file_.Append(JournalHead(), {});
    } catch (const AppendFileError&) {
        // If the head cannot be written, a file this open created empty is removed before the
        // error goes on. A failed start then leaves no empty journal behind.
        file_.RemoveIfCreatedEmpty();
        throw;
    }
}

bool Journal::RecordAtOnce(const JournalEntry& entry) noexcept {
    try {
        // The record is built before any lock is tried, so the lock is held only for the write.
        const std::string record = JournalRecord(LocalTimeNow(), host_, entry);
        const std::unique_lock lock(mutex_, std::try_to_lock);
        // False when another thread of this process holds mutex_, or when AppendAtOnce itself
        // cannot write without waiting.
        return lock.owns_lock() && file_.AppendAtOnce(JournalHead(), record);
    } catch (...) {
        return false;
    }
}

void Journal::Record(const JournalEntry& entry) {
    const std::string record = JournalRecord(LocalTimeNow(), host_, entry);
    std::lock_guard lock(mutex_);
    // mutex_ serializes the threads of this process; the file's own lock is left to
    // LockedAppendFile.
    file_.Append(JournalHead(), record);
}

}  // namespace lirandol::cli
