// SPDX-License-Identifier: GPL-3.0-or-later
// What station mode shows of its events: the lines, the --json objects, the bells and the
// status line on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/output/StationReport.h"
#include "cli/records/ErrorText.h"
#include "common/ScopeExit.h"
#include "common/SystemErrorText.h"
#include "link/EComPort.h"
#include "ui/HelpLayout.h"

namespace lirandol::cli {
namespace {

using Kind = StationEvent::Kind;

StationEvent Event(Kind kind, PortFailure failure = {}, double seconds = 0, int frames = 0,
                   bool alarm = false, bool ranRun = false) {
    return {kind, "ttyUSB0", std::move(failure), seconds, frames, alarm, ranRun};
}

const PortFailure kWriteFailed = PortFailure::Of(EComPort(ComError::Write));

struct ShowCase {
    StationEvent event;
    std::string text;
    std::string json;  // the object less its "time"
};

TEST(StationReport, EachEventHasItsLineAndItsObject) {
    const std::vector<ShowCase> cases = {
        {Event(Kind::Plugged), "ttyUSB0: подключён", R"({"event":"plugged","port":"ttyUSB0"})"},
        {Event(Kind::Probing), "ttyUSB0: поиск монетоприёмника",
         R"({"event":"probing","port":"ttyUSB0"})"},
        {Event(Kind::Silent), "ttyUSB0: монетоприёмник не отвечает",
         R"({"event":"silent","port":"ttyUSB0"})"},
        {Event(Kind::Programming), "ttyUSB0: монетоприёмник найден, прошивка",
         R"({"event":"programming","port":"ttyUSB0"})"},
        {Event(Kind::Programmed, {}, 11.46, 187, false, true),
         "ttyUSB0: прошит за 11.5 с, ответил на 0 из 187 кадров",
         R"({"event":"programmed","frames_written":187,"port":"ttyUSB0","replies":0,"seconds":11.46})"},
        // Durations to the millisecond.
        {Event(Kind::Programmed, {}, 6.702002238, 187, false, true),
         "ttyUSB0: прошит за 6.7 с, ответил на 0 из 187 кадров",
         R"({"event":"programmed","frames_written":187,"port":"ttyUSB0","replies":0,"seconds":6.702})"},
        {Event(Kind::Failed, kWriteFailed, 2.5, 40, true, true),
         "ttyUSB0: ошибка: Ошибка записи в порт: записано 40 из 187 кадров. Проверьте кабель и "
         "прошейте снова.",
         R"({"error":"Ошибка записи в порт.","event":"error","frames_written":40,"kind":"write_failed","os_error":null,"port":"ttyUSB0","replies":0,"seconds":2.5})"},
        // With the system's code: its reason in the text, its number in "os_error"; a write's
        // EIO is an adapter pulled out.
        {Event(Kind::Failed, PortFailure::Of(EComPort(ComError::Write, EIO)), 2.5, 40, true, true),
         "ttyUSB0: ошибка: Ошибка записи в порт (" + SystemErrorText(EIO) +
             "): записано 40 из 187 кадров. Проверьте кабель и прошейте снова.",
         R"j({"error":"Ошибка записи в порт. ()j" + SystemErrorText(EIO) +
             R"j()","event":"error","frames_written":40,"kind":"device_gone","os_error":)j" +
             std::to_string(EIO) + R"j(,"port":"ttyUSB0","replies":0,"seconds":2.5})j"},
        // A probe's failure: no run, so no duration, and no frame written.
        {Event(Kind::Failed, PortFailure::Of(EComPort(ComError::Busy)), 0, 0, true, false),
         "ttyUSB0: ошибка: Порт занят другой программой.",
         R"({"error":"Порт занят другой программой.","event":"error","frames_written":0,"kind":"busy","os_error":null,"port":"ttyUSB0"})"},
        // Stopped by a signal: as the other modes tell it.
        {Event(Kind::Interrupted, {}, 0.8, 20, true, true),
         "ttyUSB0: Прошивка прервана: записано 20 из 187 кадров",
         R"({"event":"interrupted","frames_written":20,"port":"ttyUSB0","replies":0,"seconds":0.8})"},
        {Event(Kind::Interrupted, {}, 0.1, 0, true, true),
         "ttyUSB0: Прошивка прервана: записано 0 из 187 кадров",
         R"({"event":"not_reached","frames_written":0,"port":"ttyUSB0","replies":0,"seconds":0.1})"},
        {Event(Kind::Unplugged), "ttyUSB0: отключён", R"({"event":"unplugged","port":"ttyUSB0"})"},
    };
    for (const ShowCase& c : cases) {
        EXPECT_EQ(StationEventText(c.event), c.text);
        nlohmann::json object = StationEventJson(c.event);
        EXPECT_EQ(object.at("time").get<std::string>().size(), 25U);
        object.erase("time");
        EXPECT_EQ(object.dump(), c.json);
    }
}

std::size_t Bells(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\a'));
}

// The bells ring on their own thread; Finish lets them ring out before they are counted.
TEST(StationConsole, OneBellForAnAcceptorProgrammedThreeForAFailure) {
    std::ostringstream out;
    std::ostringstream terminal;
    StationConsole console(out, &terminal);
    console.Show(Event(Kind::Plugged), {});
    console.Finish();
    EXPECT_EQ(Bells(terminal.str()), 0U);
    console.Show(Event(Kind::Programmed, {}, 10, 187, false, true), {1, 0, 0});
    console.Finish();
    EXPECT_EQ(Bells(terminal.str()), 1U);
    console.Show(Event(Kind::Failed, kWriteFailed, 1, 1, true, true), {1, 1, 0});
    console.Finish();
    EXPECT_EQ(Bells(terminal.str()), 4U);
    console.Show(Event(Kind::Silent, {}, 0, 0, false, false), {1, 1, 0});
    console.Finish();
    EXPECT_EQ(Bells(terminal.str()), 4U) << "silence where no alarm is due";
    EXPECT_EQ(Bells(out.str()), 0U) << "no bell among the lines";
}

// The bells' gaps are waited out on their thread, not on the station's: an event that comes
// while a failure's bells ring is shown at once. The bells' thread is held in its gap after the
// first bell until the second event has been shown.
TEST(StationConsole, AnEventThatComesWhileBellsRingIsShownAtOnce) {
    std::mutex mutex;
    std::condition_variable changed;
    int gaps = 0;
    bool shown = false;
    auto holdSecondGap = [&](BellRinger::TimePoint) {
        std::unique_lock lock(mutex);
        ++gaps;
        changed.notify_all();
        if (gaps == 2) {
            changed.wait(lock, [&] { return shown; });
        }
    };
    std::ostringstream out;
    std::ostringstream terminal;
    StationConsole console(out, &terminal, true, holdSecondGap);
    auto release = [&] {
        std::lock_guard lock(mutex);
        shown = true;
        changed.notify_all();
    };
    const ScopeExit releaseWhateverHappens(release);
    console.Show(Event(Kind::Failed, kWriteFailed, 1, 1, true, true), {0, 1, 0});
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return gaps == 2; });
    }
    console.Show(Event(Kind::Programmed, {}, 10, 187, false, true), {1, 1, 0});
    EXPECT_NE(out.str().find("ttyUSB0: прошит"), std::string::npos);
    EXPECT_EQ(Bells(terminal.str()), 1U) << "the failure's bells still ringing";
    release();
    console.Finish();
    EXPECT_EQ(Bells(terminal.str()), 4U);
    EXPECT_EQ(gaps, 4) << "a gap before each bell";
}

TEST(StationConsole, TheStatusLineStaysUnderTheEventsAndGoesAtTheEnd) {
    std::ostringstream out;
    std::ostringstream terminal;
    StationConsole console(out, &terminal);
    console.Show(Event(Kind::Plugged), {0, 0, 0});
    console.Show(Event(Kind::Probing), {0, 0, 1});
    console.Finish();
    EXPECT_EQ(terminal.str(), StationStatusText({0, 0, 0}) + "\r\x1b[2K" +
                                  StationStatusText({0, 0, 1}) + "\r\x1b[2K");
    std::istringstream lines(out.str());
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line.substr(8), " ttyUSB0: подключён") << "after the time of day";
    EXPECT_EQ(line[2], ':');
}

// A terminal without cursor controls (TERM=dumb) gets no escape sequence: the status line is
// written over with spaces instead.
TEST(StationConsole, ATerminalThatCannotEraseALineHasTheStatusWrittenOver) {
    std::ostringstream out;
    std::ostringstream terminal;
    StationConsole console(out, &terminal, false);
    console.Show(Event(Kind::Plugged), {0, 0, 0});
    console.Finish();
    const std::string status = StationStatusText({0, 0, 0});
    EXPECT_EQ(terminal.str(), status + "\r" + std::string(TextColumns(status), ' ') + "\r");
}

TEST(StationConsole, WithoutATerminalOnlyTheLines) {
    std::ostringstream out;
    StationConsole console(out, nullptr);
    console.Show(Event(Kind::Failed, kWriteFailed, 1, 1, true, true), {0, 1, 0});
    console.Finish();
    EXPECT_EQ(out.str().substr(8),
              " ttyUSB0: ошибка: Ошибка записи в порт: записано 1 из 187 "
              "кадров. Проверьте кабель и прошейте снова.\n");
}

TEST(StationStatus, CountsAndTheKeys) {
    EXPECT_EQ(StationStatusText({3, 1, 2}),
              "Прошито: 3, ошибок: 1, в работе: 2 (Enter: прошить снова, Ctrl+C: выход)");
}

}  // namespace
}  // namespace lirandol::cli
