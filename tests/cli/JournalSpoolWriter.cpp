// SPDX-License-Identifier: GPL-3.0-or-later
// The station's side of the stick tests: records attempts through a journal spool, one after
// another, and tells each one on standard output once Record returned (from then on it must
// never be lost). The test kills it at random moments.
//   journal_spool_writer JOURNAL SPOOL FIRST COUNT   records ports "pFIRST".. one by one
//   journal_spool_writer JOURNAL SPOOL drain         appends what is spooled; 0 when all went
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "cli/records/Journal.h"
#include "cli/records/JournalSpool.h"

int main(int argc, char** argv) {
    using namespace lirandol::cli;
    if (argc < 4) {
        std::fprintf(stderr, "usage: journal_spool_writer JOURNAL SPOOL FIRST COUNT|drain\n");
        return 2;
    }
    try {
        JournalSpool spool(argv[1], argv[2]);
        if (std::string(argv[3]) == "drain") {
            return spool.Deliver() ? 0 : 1;
        }
        const int first = std::stoi(argv[3]);
        const int count = argc > 4 ? std::stoi(argv[4]) : 1;
        for (int id = first; id < first + count; ++id) {
            JournalEntry entry;
            entry.port = "p" + std::to_string(id);
            entry.programmed = id % 3 != 0;
            entry.error = "Ошибка записи, кадр " + std::to_string(id);
            entry.framesWritten = id;
            spool.Record(entry);
            std::printf("%d\n", id);
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(id % 7));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
