// SPDX-License-Identifier: GPL-3.0-or-later
// The station behind a bench window: it runs on a thread of its own, keeps the journal as station
// mode keeps it, and hands the window what happened, which the window's own thread takes with
// Update and draws. The window only draws the rows and passes on "Стоп".
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "batch/StationLoop.h"
#include "link/PortWatcher.h"
#include "operations/StopToken.h"
#include "ui/bench/BenchRows.h"

namespace lirandol {

namespace cli {
class Journal;
}

struct BenchOptions {
    std::vector<std::string> ports;  // only these; empty: every serial port
    bool simulate = false;           // a bench of virtual acceptors instead
    std::string journal;             // the journal's file; empty: none
    std::optional<int> count;        // done after this many acceptors are programmed
};

// What the session watches and how it reaches the ports; the defaults are the system's own (or
// the simulated bench's). Tests give ports of their own.
struct BenchSetup {
    std::function<std::unique_ptr<PortWatcher>()> watch;
    std::function<std::string(const std::string& port)> deviceOf;   // the name a probe opens
    std::function<std::string(const std::string& port)> adapterOf;  // the adapter's words
};

class BenchSession {
  public:
    // Opens the journal and starts the station at once; `wake` is called from other threads
    // each time something waits for Update, and must only make the window's thread call it.
    BenchSession(const BenchOptions& options, std::function<void()> wake, BenchSetup setup = {});
    // Stops the station as a second "Стоп" does and waits for it to end.
    ~BenchSession();
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    // "Стоп": the first starts no more work and lets the runs under way end; the next interrupts
    // them between two frames, as Ctrl+C does.
    void Stop();
    int StopsAsked() const { return stops_; }
    // Any thread: starts no more work and interrupts the runs under way, as a second "Стоп" does,
    // for a window that can no longer be shown.
    void Interrupt();
    // Waits until the station has ended: every run over, its port closed, its record written.
    void WaitForEnd();

    // The window's thread: what happened since the last call, applied to the rows; each sound
    // to play is handed to `play`, in order.
    void Update(const std::function<void(BenchSound)>& play = {});

    const BenchRows& Rows() const { return rows_; }
    const StationCounts& Counts() const { return counts_; }
    // What the window shows above the rows when the station cannot go on (the journal could not
    // be written, the ports could not be watched); empty otherwise.
    const std::string& Notice() const { return notice_; }
    // Whether the station has ended (as Update last saw it).
    bool Ended() const { return ended_; }
    // The line beside the totals: whether the bench is stopping or has stopped; empty while it
    // runs.
    std::string StatusText() const;

  private:
    struct Told {
        StationEvent event;
        StationCounts counts;
    };
    struct Named {  // the adapter of a port that appeared, found after its event was told
        std::string port;
        std::string adapter;
    };
    struct Sent {
        std::string port;
        int frames = 0;
    };
    using Item = std::variant<Told, Sent, Named>;

    void RunOnItsThread();
    void Post(Item item);
    void Progress(const std::string& port, int frames);
    void Notify(const std::string& notice);

    BenchSetup setup_;
    std::optional<int> count_;
    bool simulate_ = false;
    std::vector<std::string> ports_;
    std::function<void()> wake_;
    std::unique_ptr<cli::Journal> journal_;
    StationControl control_;
    StopToken interrupt_;
    int stops_ = 0;

    std::mutex mutex_;  // guards what follows
    std::deque<Item> items_;
    std::map<std::string, std::size_t> progressAt_;  // a port's progress waiting in items_
    std::string postedNotice_;
    bool postedEnd_ = false;

    // The window's thread's own.
    BenchRows rows_;
    StationCounts counts_;
    std::string notice_;
    bool ended_ = false;

    std::thread station_;  // last: it ends before anything it uses goes
};

}  // namespace lirandol
