// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bench/BenchSession.h"

#include <chrono>
#include <exception>
#include <memory>
#include <sstream>
#include <system_error>
#include <utility>

#include "batch/StationWork.h"
#include "cli/commands/SimulatedBench.h"
#include "cli/commands/WatchCommand.h"
#include "cli/records/ActionRecord.h"
#include "cli/records/Journal.h"
#include "ui/ErrorBox.h"
#include "ui/bench/AdapterLookup.h"
#include "ui/bench/AdapterText.h"

namespace lirandol {

namespace {

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// The system's words for each adapter, read again only when a port it did not list appears a
// while after the last reading: reading them can take seconds (the device tree on Windows), and
// ports that appear together, those there at the start above all, are then looked up once.
class SystemAdapters {
  public:
    std::string Of(const std::string& port) {
        std::string text = AdapterTextOf(port, known_);
        const auto now = std::chrono::steady_clock::now();
        if (text.empty() && (!read_ || now - *read_ > std::chrono::seconds(1))) {
            try {
                known_ = GetComPortInfo();
            } catch (const std::exception&) {
                known_.clear();  // the row then names no adapter, as for a port unknown
            }
            read_ = std::chrono::steady_clock::now();
            text = AdapterTextOf(port, known_);
        }
        return text;
    }

  private:
    std::vector<PortInfo> known_;
    std::optional<std::chrono::steady_clock::time_point> read_;
};

}  // namespace

BenchSession::BenchSession(const BenchOptions& options, std::function<void()> wake,
                           BenchSetup setup)
    : setup_(std::move(setup)),
      count_(options.count),
      simulate_(options.simulate),
      ports_(options.ports),
      wake_(std::move(wake)) {
    if (!setup_.deviceOf) {
        setup_.deviceOf = [](const std::string& port) { return port; };
    }
    if (!setup_.adapterOf) {
        // Called on the adapter lookup's thread alone.
        setup_.adapterOf = [adapters = std::make_shared<SystemAdapters>()](
                               const std::string& port) { return adapters->Of(port); };
    }
    try {
        // Before any port is touched, as in station mode: no work without its journal.
        if (!options.journal.empty()) {
            journal_ = std::make_unique<cli::Journal>(options.journal);
        }
        station_ = std::thread([this] { RunOnItsThread(); });
    } catch (const std::exception& e) {
        notice_ = ErrorBoxText(e.what());
        ended_ = true;
        postedEnd_ = true;
    }
}

BenchSession::~BenchSession() {
    Interrupt();
    WaitForEnd();
}

void BenchSession::Interrupt() {
    control_.RequestStop();
    interrupt_.Request();
}

void BenchSession::WaitForEnd() {
    if (station_.joinable()) {
        station_.join();
    }
}

void BenchSession::Stop() {
    ++stops_;
    control_.RequestStop();
    if (stops_ > 1) {
        interrupt_.Request();
    }
}

void BenchSession::Post(Item item) {
    {
        std::lock_guard lock(mutex_);
        if (const auto* told = std::get_if<Told>(&item)) {
            progressAt_.erase(told->event.port);  // later progress comes after this event
        }
        items_.push_back(std::move(item));
    }
    wake_();
}

void BenchSession::Progress(const std::string& port, int frames) {
    {
        std::lock_guard lock(mutex_);
        // A count still waiting to be drawn is replaced by the later one.
        const auto waiting = progressAt_.find(port);
        if (waiting != progressAt_.end()) {
            std::get<Sent>(items_[waiting->second]).frames = frames;
            return;
        }
        progressAt_[port] = items_.size();
        items_.push_back(Sent{port, frames});
    }
    wake_();
}

void BenchSession::Notify(const std::string& notice) {
    {
        std::lock_guard lock(mutex_);
        if (postedNotice_.empty()) {
            postedNotice_ = notice;
        }
    }
    wake_();
}

void BenchSession::RunOnItsThread() {
    std::ostringstream journalErrors;
    cli::JournalSink journal(journal_.get(), journalErrors);
    bool journalFailed = false;
    AdapterLookup adapters(setup_.adapterOf,
                           [this](const std::string& port, const std::string& adapter) {
                               Post(Named{port, adapter});
                           });
    const StationWork work{
        [this](const std::string& port) {
            return ProbeOnThisThread(setup_.deviceOf(port), &interrupt_);
        },
        [this](const std::string& port) {
            return ProgramOnThisThread(
                setup_.deviceOf(port), &interrupt_, nullptr,
                [this, port](std::size_t sent) { Progress(port, static_cast<int>(sent)); });
        }};
    auto report = [&](const StationEvent& event, const StationCounts& counts) {
        cli::RecordInJournal(journal, event);
        if (!journalFailed && journal.Status(0) != 0) {
            // As in station mode a record that could not be written is told at once; here it
            // also starts no more work, so that no acceptor goes unrecorded.
            journalFailed = true;
            Notify(Trimmed(journalErrors.str()));
            control_.RequestStop();
        }
        Post(Told{event, counts});
        if (event.kind == StationEvent::Kind::Plugged) {
            adapters.Ask(event.port);  // its row names the adapter once the system has said
        }
    };
    try {
        // The simulated bench outlives its watcher.
        std::unique_ptr<cli::SimulatedBench> bench;
        std::unique_ptr<PortWatcher> watcher;
        if (setup_.watch) {
            watcher = setup_.watch();
        } else if (simulate_) {
            bench = std::make_unique<cli::SimulatedBench>();
            watcher = bench->Watcher();
        } else {
            watcher = CreatePortWatcher(ports_);
        }
        RunStation(*watcher, work, report, control_, count_);
    } catch (const std::exception& e) {
        Notify(ErrorBoxText(e.what()));
    }
    adapters.Finish();  // every row named before the window hears of the end
    {
        std::lock_guard lock(mutex_);
        postedEnd_ = true;
    }
    wake_();
}

std::string BenchSession::StatusText() const {
    if (ended_) {
        return "Стенд остановлен";
    }
    if (stops_ == 1) {
        return "Новые не начинаются, идущие заканчиваются (ещё «Стоп» — прервать)";
    }
    return stops_ > 1 ? "Идущие прошивки прерываются" : "";
}

void BenchSession::Update(const std::function<void(BenchSound)>& play) {
    std::deque<Item> items;
    {
        std::lock_guard lock(mutex_);
        items = std::exchange(items_, {});
        progressAt_.clear();
        if (notice_.empty()) {
            notice_ = postedNotice_;
        }
        ended_ = postedEnd_;
    }
    for (const Item& item : items) {
        if (const auto* told = std::get_if<Told>(&item)) {
            rows_.Apply(told->event);
            counts_ = told->counts;
            const BenchSound sound = SoundOf(told->event);
            if (sound != BenchSound::None && play) {
                play(sound);
            }
        } else if (const auto* named = std::get_if<Named>(&item)) {
            rows_.NameAdapter(named->port, named->adapter);
        } else {
            const Sent& sent = std::get<Sent>(item);
            rows_.Progress(sent.port, sent.frames);
        }
    }
}

}  // namespace lirandol
