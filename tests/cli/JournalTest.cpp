// SPDX-License-Identifier: GPL-3.0-or-later
// The journal: CSV quoting, the time of a record, and the file shared by several writers.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/records/Csv.h"
#include "cli/records/Journal.h"
#include "cli/records/LocalTime.h"
#include "tests/cli/CrlfLines.h"
#include "tests/support/TestFolder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace lirandol::cli {
namespace {

namespace fs = std::filesystem;

struct CsvCase {
    std::string text;
    std::string field;
};

TEST(Csv, QuotesOnlyWhatNeedsIt) {
    const std::vector<CsvCase> cases = {
        {"ttyUSB0", "ttyUSB0"},
        {"", ""},
        {"прошит", "прошит"},
        {"a,b", "\"a,b\""},
        {"Ошибка \"записи\"", "\"Ошибка \"\"записи\"\"\""},
        {"\"", "\"\"\"\""},
        {"две\nстроки", "\"две\nстроки\""},
        {"cr\r\nlf", "\"cr\r\nlf\""},
        {" ведущий пробел", "\" ведущий пробел\""},
        {"хвостовой ", "\"хвостовой \""},
        {"внутри пробел", "внутри пробел"},
    };
    for (const CsvCase& c : cases) {
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
    }
}

// A spreadsheet runs a cell that begins like a formula, and the file declares UTF-8.
TEST(Csv, FormulasAndForeignBytesBecomePlainText) {
    const std::vector<CsvCase> cases = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tttyUSB0", "'\tttyUSB0"},
        {"\r=1", "\"'\r=1\""},
        {"tty=1", "tty=1"},
        {"ttyUSB0 -1", "ttyUSB0 -1"},
        {"\xFF\xFEtty", "\xEF\xBF\xBD\xEF\xBF\xBDtty"},
        {"\xD0", "\xEF\xBF\xBD"},  // a sequence cut short
        {"порт\xFF", "порт\xEF\xBF\xBD"},
    };
    for (const CsvCase& c : cases) {
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
    }
}

TEST(Csv, ARecordEndsInCrLf) {
    EXPECT_EQ(CsvRecord({"a", "b,c", ""}), "a,\"b,c\",\r\n");
    EXPECT_EQ(CsvRecord({}), "\r\n");
}

std::tm Tm(int year, int yday, int month, int day, int hour, int minute, int second = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_yday = yday;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

struct TimeCase {
    std::tm local;
    std::tm utc;
    std::string text;
};

TEST(LocalTime, GivesTheOffsetFromUtcAcrossDaysAndYears) {
    const std::vector<TimeCase> cases = {
        // Moscow, same day.
        {Tm(2026, 349, 12, 16, 21, 25, 3), Tm(2026, 349, 12, 16, 18, 25, 3),
         "2026-12-16T21:25:03+03:00"},
        {Tm(2026, 349, 12, 16, 18, 25), Tm(2026, 349, 12, 16, 18, 25), "2026-12-16T18:25:00+00:00"},
        // New York, the local date a day behind.
        {Tm(2026, 348, 12, 15, 22, 0), Tm(2026, 349, 12, 16, 3, 0), "2026-12-15T22:00:00-05:00"},
        // India and Nepal: offsets in part-hours.
        {Tm(2026, 0, 1, 1, 5, 30), Tm(2026, 0, 1, 1, 0, 0), "2026-01-01T05:30:00+05:30"},
        {Tm(2026, 0, 1, 1, 5, 45), Tm(2026, 0, 1, 1, 0, 0), "2026-01-01T05:45:00+05:45"},
        // Vladivostok at New Year: local already in the new year.
        {Tm(2027, 0, 1, 1, 2, 0), Tm(2026, 364, 12, 31, 16, 0), "2027-01-01T02:00:00+10:00"},
        // Honolulu at New Year: local still in the old year (a leap year's last day, 365).
        {Tm(2024, 365, 12, 31, 14, 0), Tm(2025, 0, 1, 1, 0, 0), "2024-12-31T14:00:00-10:00"},
        // A negative offset under an hour: the sign is kept.
        {Tm(2026, 10, 1, 11, 11, 30), Tm(2026, 10, 1, 11, 12, 0), "2026-01-11T11:30:00-00:30"},
    };
    for (const TimeCase& c : cases) {
        EXPECT_EQ(FormatLocalTime(c.local, c.utc), c.text);
    }
}

TEST(LocalTime, NowHasTheFormOfTheRecords) {
    const std::string now = LocalTimeNow();
    ASSERT_EQ(now.size(), 25U) << now;
    EXPECT_EQ(now[10], 'T');
    EXPECT_TRUE(now[19] == '+' || now[19] == '-') << now;
    EXPECT_EQ(now[22], ':');
}

TEST(JournalRecord, HoldsEveryFieldOfTheAttempt) {
    JournalEntry programmed{"ttyUSB0", "USB VID:PID=0403:6001 SER=A12345", true, {}, 187, 12.34,
                            186};
    EXPECT_EQ(JournalRecord("2026-12-16T18:25:03+03:00", "workshop", programmed),
              "2026-12-16T18:25:03+03:00,workshop,ttyUSB0,USB VID:PID=0403:6001 SER=A12345,"
              "прошит,187,12.3,186\r\n");
    JournalEntry failed{"COM3", "", false, "Ошибка записи в порт, \"COM3\"", 42, 3.05};
    EXPECT_EQ(
        JournalRecord("2026-12-16T18:25:03+03:00", "wk", failed),
        "2026-12-16T18:25:03+03:00,wk,COM3,,\"Ошибка записи в порт, \"\"COM3\"\"\",42,3.0,0\r\n"
        "");
}

TEST(JournalHead, IsUtf8WithItsMarkAndOneHeadLine) {
    const std::string head = JournalHead();
    EXPECT_EQ(head.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(head.substr(3),
              "Время,Компьютер,Порт,Идентификатор адаптера,Результат,Кадров записано,"
              "\"Длительность, с\",Кадров с ответом\r\n");
}

class JournalFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = test::MakeTestFolder("lirandol-journal");
        // A Cyrillic name: the journal takes UTF-8 names on every system.
        file_ = dir_ / fs::path(u8"журнал.csv");
        const std::u8string utf8 = file_.u8string();
        path_.assign(utf8.begin(), utf8.end());
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Contents() const {
        std::ifstream in(file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
    fs::path file_;
    std::string path_;  // file_ in UTF-8
};

TEST_F(JournalFile, ANewJournalGetsItsHeadAtOnceAndOnlyOnce) {
    { Journal journal(path_); }
    EXPECT_EQ(Contents(), JournalHead()) << "the head is there before any attempt";
    {
        Journal journal(path_);
        journal.Record({"ttyUSB0", "", true, {}, 187, 11.0});
    }
    {
        Journal journal(path_);
        journal.Record({"ttyUSB1", "", false, "Порт занят", 0, 0.1});
    }
    const std::vector<std::string> lines = CrlfLines(Contents());
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0] + "\r\n", JournalHead());
    EXPECT_NE(lines[1].find(",ttyUSB0,,прошит,187,11.0"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(",ttyUSB1,,Порт занят,0,0.1"), std::string::npos) << lines[2];
}

TEST_F(JournalFile, AnExistingFileKeepsItsLinesAndGetsNoSecondHead) {
    { std::ofstream(file_, std::ios::binary) << "earlier\r\n"; }
    Journal journal(path_);
    journal.Record({"ttyS0", "", true, {}, 187, 10.0});
    const std::vector<std::string> lines = CrlfLines(Contents());
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], "earlier");
}

TEST_F(JournalFile, OneThatCannotBeOpenedSaysWhichAndWhy) {
    for (const std::string& path : {(dir_ / "нет" / "журнал.csv").string(), dir_.string()}) {
        try {
            Journal journal(path);
            ADD_FAILURE() << path << " opened";
        } catch (const AppendFileError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("Журнал " + path + ": не открывается: ", 0), 0U) << what;
            EXPECT_GT(what.size(), ("Журнал " + path + ": не открывается: ").size()) << what;
        }
    }
}

#ifndef _WIN32
// Anything but a regular file is refused at once, without waiting for a reader or opening a
// device for writing.
TEST_F(JournalFile, OneThatIsNoRegularFileIsRefusedWithoutWaiting) {
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path socketPath = dir_ / "socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const std::string& path :
         {fifo.string(), socketPath.string(), std::string("/dev/null"), dir_.string()}) {
        try {
            Journal journal(path);
            ADD_FAILURE() << path << " opened";
        } catch (const AppendFileError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Журнал " + path + ": не открывается: это не обычный файл");
        }
    }
    ::close(listener);
}

// A new journal that cannot take even its head line (here: no room under the file size limit)
// leaves no empty file behind; one that was there before stays.
TEST_F(JournalFile, ANewOneThatCannotTakeItsHeadLeavesNoFile) {
    const fs::path earlier = dir_ / "earlier.csv";
    { std::ofstream(earlier, std::ios::binary); }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{0, 0};
        setrlimit(RLIMIT_FSIZE, &limit);
        int refused = 0;
        for (const fs::path& path : {file_, earlier}) {
            try {
                Journal journal(path.string());
            } catch (const AppendFileError&) {
                ++refused;
            }
        }
        _exit(refused == 2 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a journal was opened under a size limit of 0";
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_TRUE(fs::exists(earlier));
}
#endif

// Writers in separate open files lock each other out as two programs do: every line whole, the
// head once, even when all of them find the file empty at the start.
TEST_F(JournalFile, WritersAtOnceNeverInterleaveWithinALine) {
    constexpr int kWriters = 4;
    constexpr int kRecords = 100;
    const std::string longError(3000, 'x');  // several pages: no single write is small
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            Journal journal(path_);
            for (int r = 0; r < kRecords; ++r) {
                journal.Record({"port" + std::to_string(w), "", false, longError, r, 0});
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    const std::vector<std::string> lines = CrlfLines(Contents());
    ASSERT_EQ(lines.size(), 1U + kWriters * kRecords);
    EXPECT_EQ(lines[0] + "\r\n", JournalHead());
    std::vector<int> next(kWriters, 0);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t port = lines[i].find(",port");
        ASSERT_NE(port, std::string::npos) << lines[i].substr(0, 80);
        const int digit = lines[i][port + 5] - '0';
        ASSERT_TRUE(digit >= 0 && digit < kWriters);
        const auto w = static_cast<std::size_t>(digit);
        EXPECT_NE(lines[i].find(",port" + std::to_string(w) + ",," + longError + "," +
                                std::to_string(next[w]) + ",0.0"),
                  std::string::npos)
            << "line " << i;
        ++next[w];
    }
}

#ifndef _WIN32
// A write that fails part-way (here: the file size limit) is cut back off, and the error told.
TEST_F(JournalFile, AFailedWriteLeavesNoHalfLine) {
    { Journal journal(path_); }
    const auto before = fs::file_size(file_);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const auto size = static_cast<rlim_t>(before + 20);
        const rlimit limit{size, size};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            Journal journal(path_);
            journal.Record({"ttyUSB0", "", false, std::string(200, 'y'), 1, 1});
        } catch (const AppendFileError& e) {
            const std::string what = e.what();
            _exit(what.find("не записывается") != std::string::npos ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error raised, 2: the wrong message";
    EXPECT_EQ(fs::file_size(file_), before);
}

// A journal renamed or deleted while the tool runs (a technician tidying the folder, a rotation)
// would keep taking records through the open file where nobody looks: each record goes to the file
// the path names at that moment instead, a new one with its head where there is none.
TEST_F(JournalFile, EachRecordGoesToTheFileThePathNamesAtThatMoment) {
    auto linesOf = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return CrlfLines({std::istreambuf_iterator<char>(in), {}});
    };
    Journal journal(path_);
    journal.Record({"ttyUSB0", "", true, {}, 187, 11.0});
    fs::rename(file_, dir_ / "moved.csv");
    journal.Record({"ttyUSB1", "", true, {}, 187, 11.0});  // into a new journal, with its head
    fs::remove(file_);
    { std::ofstream(file_, std::ios::binary) << "put in its place\r\n"; }
    journal.Record({"ttyUSB2", "", true, {}, 187, 11.0});

    const std::vector<std::string> moved = linesOf(dir_ / "moved.csv");
    ASSERT_EQ(moved.size(), 2U);
    EXPECT_NE(moved[1].find(",ttyUSB0,"), std::string::npos) << moved[1];
    const std::vector<std::string> now = linesOf(file_);
    ASSERT_EQ(now.size(), 2U);
    EXPECT_EQ(now[0], "put in its place");
    EXPECT_NE(now[1].find(",ttyUSB2,"), std::string::npos) << now[1];
}

// Deleted: the next record starts a new journal under the name.
TEST_F(JournalFile, ADeletedJournalIsStartedAgainWithItsHead) {
    Journal journal(path_);
    journal.Record({"ttyUSB0", "", true, {}, 187, 11.0});
    fs::remove(file_);
    journal.Record({"ttyUSB1", "", true, {}, 187, 11.0});
    const std::vector<std::string> lines = CrlfLines(Contents());
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0] + "\r\n", JournalHead());
    EXPECT_NE(lines[1].find(",ttyUSB1,"), std::string::npos) << lines[1];
}

TEST_F(JournalFile, ARecordWhoseFolderIsGoneSaysWhichAndWhy) {
    Journal journal(path_);
    fs::remove_all(dir_);
    try {
        journal.Record({"ttyUSB0", "", true, {}, 187, 11.0});
        ADD_FAILURE() << "recorded into a folder that is gone";
    } catch (const AppendFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Журнал " + path_ + ": не открывается: Нет такого файла или каталога");
    }
    fs::create_directories(dir_);
}

// What a process that ends at once still records: only what needs no waiting for another writer.
TEST_F(JournalFile, ARecordAtOnceIsWrittenUnlessAnotherWriterHoldsTheFile) {
    Journal journal(path_);
    const int other = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    EXPECT_FALSE(journal.RecordAtOnce({"ttyUSB0", "", false, "held", 3, 1.0}));
    ::flock(other, LOCK_UN);
    ::close(other);
    EXPECT_TRUE(journal.RecordAtOnce({"ttyUSB1", "", false, "free", 4, 1.0}));
    const std::vector<std::string> lines = CrlfLines(Contents());
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_NE(lines[1].find(",ttyUSB1,,free,4,1.0"), std::string::npos) << lines[1];
}
#endif

}  // namespace
}  // namespace lirandol::cli
