// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/StationReport.h"

#include <cstdio>
#include <utility>

#include "cli/output/BatchReport.h"
#include "cli/output/RunEndingText.h"
#include "cli/records/JsonLines.h"
#include "cli/records/LocalTime.h"
#include "cli/records/OutcomeJson.h"
#include "ui/HelpLayout.h"

namespace lirandol::cli {

namespace {

using Kind = StationEvent::Kind;

std::string Seconds(double seconds) {
    char text[32];
    // One decimal place, so 11.46 seconds shows as "11.5".
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

const char* JsonKind(Kind kind) {
    switch (kind) {
        case Kind::Plugged:
            return "plugged";
        case Kind::Probing:
            return "probing";
        case Kind::Silent:
            return "silent";
        case Kind::Programming:
            return "programming";
        case Kind::Programmed:
            return "programmed";
        case Kind::Failed:
            // Failed is written as "error", the word the other modes use.
            return "error";
        case Kind::Interrupted:
            return "interrupted";
        case Kind::Unplugged:
            return "unplugged";
    }
    // Reached only for a value outside the enum; the event then has an empty kind.
    return "";
}

}  // namespace

std::string StationEventText(const StationEvent& event) {
    const std::string port = event.port + ": ";
    switch (event.kind) {
        case Kind::Plugged:
            return port + "подключён";
        case Kind::Probing:
            return port + "поиск монетоприёмника";
        case Kind::Silent:
            return port + "монетоприёмник не отвечает";
        case Kind::Programming:
            return port + "монетоприёмник найден, прошивка";
        case Kind::Programmed:
            return port + "прошит за " + Seconds(event.seconds) + " с, " +
                   RepliesText(static_cast<std::size_t>(event.replies));
        case Kind::Failed:
            // Only when a run took place does the line tell how many frames were written and what
            // to do next; a failure before any run shows its text alone.
            if (event.ranRun) {
                return port + "ошибка: " +
                       RunEndingText(FailureText(event.failure), event.failure,
                                     static_cast<std::size_t>(event.frames));
            }
            return port + "ошибка: " + FailureText(event.failure);
        case Kind::Interrupted:
            return port + InterruptedText(static_cast<std::size_t>(event.frames));
        case Kind::Unplugged:
            return port + "отключён";
    }
    return port;
}

nlohmann::json StationEventJson(const StationEvent& event) {
    // Stopped before its first frame: as the other modes tell such a run.
    const bool notReached = event.kind == Kind::Interrupted && event.frames == 0;
    nlohmann::json object =
        JsonEvent(notReached ? "not_reached" : JsonKind(event.kind), event.port);
    if (event.kind == Kind::Failed) {
        AddErrorFields(object, event.failure);
    }
    // Seconds and replies exist only for events that come from a run.
    if (event.ranRun) {
        object["seconds"] = JsonSeconds(event.seconds);
        object["replies"] = event.replies;
    }
    // Every object that ends an attempt at an acceptor says how far it got, as its journal row.
    if (event.ranRun || event.kind == Kind::Failed) {
        object["frames_written"] = event.frames;
    }
    return object;
}

RunOutcome StationOutcome(const StationEvent& event) {
    RunOutcome outcome;
    outcome.port = event.port;
    // Any event that is neither Programmed nor Failed is an interruption here: with 0 frames
    // written it is NotReached, otherwise Interrupted.
    outcome.state = event.kind == Kind::Programmed ? RunOutcome::State::Programmed
                    : event.kind == Kind::Failed   ? RunOutcome::State::Failed
                    : event.frames == 0            ? RunOutcome::State::NotReached
                                                   : RunOutcome::State::Interrupted;
    outcome.framesWritten = static_cast<std::size_t>(event.frames);
    outcome.replies = static_cast<std::size_t>(event.replies);
    outcome.failure = event.failure;
    outcome.seconds = event.seconds;
    return outcome;
}

std::string StationStatusText(const StationCounts& counts) {
    return "Прошито: " + std::to_string(counts.programmed) +
           ", ошибок: " + std::to_string(counts.failed) +
           ", в работе: " + std::to_string(counts.busy) + " (Enter: прошить снова, Ctrl+C: выход)";
}

StationConsole::StationConsole(std::ostream& out, std::ostream* terminal, bool inPlace,
                               BellRinger::WaitUntil bellWait)
    : out_(out),
      terminal_(terminal),
      inPlace_(inPlace),
      bells_([this] { RingBell(); }, std::move(bellWait)) {}

void StationConsole::RingBell() {
    // RingBell runs on the bells' thread, so it takes the same lock as the status writes to keep
    // the bell from landing inside them.
    std::lock_guard lock(terminalMutex_);
    *terminal_ << '\a' << std::flush;
}

void StationConsole::ClearStatus() {
    std::lock_guard lock(terminalMutex_);
    // `statusShown_` becomes nonzero only in Show after the null check on the terminal, so the
    // terminal is never used here when it is null.
    if (statusShown_ == 0) {
        return;
    }
    // On a cursor-moving terminal, a carriage return and "ESC[2K" erase the whole line. Otherwise
    // as many spaces as the status took cover it, and the cursor returns to the start.
    if (inPlace_) {
        *terminal_ << "\r\x1b[2K" << std::flush;
    } else {
        *terminal_ << '\r' << std::string(statusShown_, ' ') << '\r' << std::flush;
    }
    statusShown_ = 0;
}

void StationConsole::Show(const StationEvent& event, const StationCounts& counts) {
    // The status is cleared first so that the event line takes its place rather than following it
    // on the same line.
    ClearStatus();
    const std::string now = LocalTimeNow();
    out_ << now.substr(11, 8) << ' ' << StationEventText(event) << '\n' << std::flush;
    // Event lines always go to `out_`; bells and the status line only with a terminal.
    if (terminal_ == nullptr) {
        return;
    }
    // A programmed acceptor rings one bell and an alarm event three; other events ring none.
    if (event.kind == Kind::Programmed) {
        bells_.Ring(1);
    } else if (event.alarm) {
        bells_.Ring(3);
    }
    const std::string status = StationStatusText(counts);
    std::lock_guard lock(terminalMutex_);
    *terminal_ << status << std::flush;
    statusShown_ = TextColumns(status);
}

void StationConsole::Finish() {
    // The bells are waited out first, without holding the terminal lock, so RingBell can still
    // take it. Only then is the status removed, so no bell follows the cleared line.
    bells_.RingOut();
    ClearStatus();
}

}  // namespace lirandol::cli
