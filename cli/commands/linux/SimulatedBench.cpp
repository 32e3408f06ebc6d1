// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands/SimulatedBench.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "link/PortChangeNotice.h"
#include "sim/VirtualAcceptor.h"

namespace lirandol::cli {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A new acceptor is plugged at most once every 2 s, and only while fewer than kMostPlugged (2) are
// plugged: the first one at start, the second 2 s later, a third only after one of these is
// pulled.
constexpr auto kPlugInterval = 2s;
constexpr std::size_t kMostPlugged = 2;
// An acceptor is pulled 1.5 s after its report first matches the image with its port closed.
constexpr auto kPullAfterProgrammed = 1500ms;
// A silent acceptor is pulled 3 s after it was plugged, whatever its report says.
constexpr auto kPullSilentAfter = 3s;
// Passed to VanishAfterFrames for every fourth acceptor made.
constexpr std::size_t kVanishAfterFrames = 60;
// Run looks at the plugged acceptors this often, and it sees a stop no later than this.
constexpr auto kLook = 100ms;

// The watcher's sign, forwarding to the bench's notice, which outlives whichever of the two
// goes first.
class SharedNotice final : public PortChangeSignal {
  public:
    explicit SharedNotice(std::shared_ptr<PortChangeNotice> notice) : notice_(std::move(notice)) {}
    Outcome Wait(std::chrono::milliseconds timeout) override { return notice_->Wait(timeout); }
    void Wake() override { notice_->Wake(); }

  private:
    std::shared_ptr<PortChangeNotice> notice_;
};

// One acceptor the bench has plugged. Erasing it from the list destroys its acceptor through the
// unique_ptr.
struct Plugged {
    std::unique_ptr<VirtualAcceptor> acceptor;
    std::string name;
    int number = 0;  // which acceptor of the bench: a new one may get the name of one just gone
    Clock::time_point pluggedAt;
    bool silent = false;
    // Set once, on the first look whose report matches the image. The kPullAfterProgrammed timer
    // counts from here.
    std::optional<Clock::time_point> programmedAt;
};

}  // namespace

// Shared by the bench thread and the watcher's callbacks. Run holds the mutex for its whole loop
// and gives it up only while waiting, so Names and Identity get the list only between two looks.
struct SimulatedBench::State {
    std::mutex mutex;
    std::condition_variable stop;
    bool stopping = false;
    std::vector<Plugged> plugged;  // guarded by mutex
    // Shared, so a SharedNotice handed out by Watcher keeps it alive on its own.
    std::shared_ptr<PortChangeNotice> notice = std::make_shared<PortChangeNotice>();
    std::thread thread;

    std::vector<std::string> Names() {
        std::lock_guard lock(mutex);
        std::vector<std::string> names;
        for (const Plugged& p : plugged) {
            names.push_back(p.name);
        }
        return names;
    }

    // Tells the acceptor under `name` from an earlier one that had the same pseudo-terminal: the
    // system gives a number just freed to the next one, perhaps between two reads of the list.
    std::string Identity(const std::string& name) {
        // Gives the acceptor's number as text, or an empty string when no plugged acceptor has
        // that name.
        std::lock_guard lock(mutex);
        for (const Plugged& p : plugged) {
            if (p.name == name) {
                return std::to_string(p.number);
            }
        }
        return {};
    }

    void Run() {
        int made = 0;
        Clock::time_point nextPlug = Clock::now();
        std::unique_lock lock(mutex);
        // With the predicate, wait_for returns true only once stopping is set. A stop that is set
        // while the body runs is still seen, because the predicate is checked before any wait.
        while (!stop.wait_for(lock, kLook, [this] { return stopping; })) {
            const Clock::time_point now = Clock::now();
            bool changed = false;
            for (auto it = plugged.begin(); it != plugged.end();) {
                const AcceptorReport report = it->acceptor->Report();
                // A match alone does not start the timer. The port must also be closed, so the
                // acceptor is not pulled while its port is still open.
                if (!it->programmedAt && report.MatchesImage() && !report.portOpen) {
                    it->programmedAt = now;
                }
                const bool pull =
                    report.vanished ||
                    (it->programmedAt && now - *it->programmedAt > kPullAfterProgrammed) ||
                    (it->silent && now - it->pluggedAt > kPullSilentAfter);
                if (pull) {
                    // erase returns the next element, so the loop does not step past it again.
                    it = plugged.erase(it);
                    changed = true;
                } else {
                    ++it;
                }
            }
            // Which acceptors are made silent or vanishing follows from their count: made 3 is
            // silent, made 4 vanishes after kVanishAfterFrames, and made 12 is both.
            if (plugged.size() < kMostPlugged && now >= nextPlug) {
                ++made;
                Plugged next;
                next.acceptor = std::make_unique<VirtualAcceptor>();
                // The name is read back from the acceptor. It may repeat the name of one just
                // pulled, which is why number is kept.
                next.name = next.acceptor->PortName();
                next.number = made;
                next.pluggedAt = now;
                next.silent = made % 3 == 0;
                next.acceptor->StaySilent(next.silent);
                if (made % 4 == 0) {
                    next.acceptor->VanishAfterFrames(kVanishAfterFrames);
                }
                plugged.push_back(std::move(next));
                // nextPlug moves only when an acceptor is plugged, so a slot freed by a pull waits
                // out the rest of that 2 s.
                nextPlug = now + kPlugInterval;
                changed = true;
            }
            if (changed) {
                // Notify is called once per look, however many acceptors came or went during it.
                notice->Notify();
            }
        }
    }
};

SimulatedBench::SimulatedBench() : state_(std::make_unique<State>()) {
    // The thread gets a raw pointer. The destructor joins it before state_ is destroyed, because
    // members are destroyed after the destructor body.
    state_->thread = std::thread([state = state_.get()] { state->Run(); });
}

SimulatedBench::~SimulatedBench() {
    {
        std::lock_guard lock(state_->mutex);
        // stopping is set under the mutex, so Run cannot check the predicate between this write
        // and the notify and then sleep through the stop.
        state_->stopping = true;
    }
    state_->stop.notify_all();
    state_->thread.join();
}

// The notice is shared. Names and Identity reach the State through a raw pointer and lock the same
// mutex that Run holds.
std::unique_ptr<PortWatcher> SimulatedBench::Watcher() {
    State* state = state_.get();
    return std::make_unique<PortWatcher>(
        std::make_unique<SharedNotice>(state_->notice), [state] { return state->Names(); },
        [state](const std::string& name) { return state->Identity(name); });
}

}  // namespace lirandol::cli
