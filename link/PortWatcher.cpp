// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/PortWatcher.h"

#include <algorithm>

namespace lirandol {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// After each Changed signal the list is read at once and again this long after it, so a change the
// list shows only later is still reported.
constexpr std::chrono::milliseconds kRereadDelays[] = {std::chrono::milliseconds(250),
                                                       std::chrono::milliseconds(1000)};

}  // namespace

// Disappeared events come first in the order of `before`, then Appeared in the order of `after`; a
// name in both lists gives no event.
std::vector<PortEvent> DiffPortLists(const std::vector<std::string>& before,
                                     const std::vector<std::string>& after) {
    std::vector<PortEvent> events;
    for (const std::string& name : before) {
        if (!Contains(after, name)) {
            events.push_back({PortEvent::Kind::Disappeared, name});
        }
    }
    for (const std::string& name : after) {
        if (!Contains(before, name)) {
            events.push_back({PortEvent::Kind::Appeared, name});
        }
    }
    return events;
}

PortWatcher::PortWatcher(std::unique_ptr<PortChangeSignal> signal, Lister list, Identifier identify)
    : signal_(std::move(signal)), list_(std::move(list)), identify_(std::move(identify)) {
    std::vector<PortEvent> none;
    // The first list is read here and its events dropped, so WaitForChanges reports only what
    // changed after construction.
    Reread(none);
}

void PortWatcher::Reread(std::vector<PortEvent>& events) {
    std::vector<std::string> listed = list_();
    // This replaces whatever `events` held rather than adding to it.
    events = DiffPortLists(present_, listed);
    if (identify_) {
        std::map<std::string, std::string> identities;
        std::vector<std::string> replaced;
        for (const std::string& name : listed) {
            identities[name] = identify_(name);
            const auto before = identities_.find(name);
            // Only a name listed both before and now can count as replaced; a name new to the list
            // has no old identity to compare.
            if (before != identities_.end() && before->second != identities[name]) {
                replaced.push_back(name);
            }
        }
        // Gone and back: told after what vanished, before what appeared.
        auto firstAppeared = std::find_if(events.begin(), events.end(), [](const PortEvent& e) {
            return e.kind == PortEvent::Kind::Appeared;
        });
        std::vector<PortEvent> gone;
        gone.reserve(replaced.size());
        for (const std::string& name : replaced) {
            gone.push_back({PortEvent::Kind::Disappeared, name});
        }
        // Example: events [Disappeared A, Appeared B] with C replaced become [Disappeared A,
        // Disappeared C, Appeared C, Appeared B].
        const auto at = events.insert(firstAppeared, gone.begin(), gone.end());
        auto afterGone = at + static_cast<std::ptrdiff_t>(gone.size());
        for (const std::string& name : replaced) {
            // Each insert may invalidate iterators, so afterGone is taken from the returned one,
            // just past the Appeared event added.
            afterGone = events.insert(afterGone, {PortEvent::Kind::Appeared, name}) + 1;
        }
        // Only names listed now keep an identity, so a name that vanishes and later returns is not
        // compared with what it was.
        identities_ = std::move(identities);
    }
    present_ = std::move(listed);
}

std::vector<PortEvent> PortWatcher::WaitForChanges(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const Clock::time_point now = Clock::now();
        bool reread = false;
        // A reread that is due runs even when the deadline has already passed.
        if (!rereads_.empty() && rereads_.front() <= now) {
            rereads_.erase(rereads_.begin());
            reread = true;
        } else if (now >= deadline) {
            return {};
        } else {
            const Clock::time_point until =
                rereads_.empty() ? deadline : std::min(deadline, rereads_.front());
            const PortChangeSignal::Outcome outcome =
                signal_->Wait(std::chrono::ceil<std::chrono::milliseconds>(until - now));
            if (outcome == PortChangeSignal::Outcome::Woken) {
                // Rereads still scheduled stay in rereads_ for the next call.
                return {};
            }
            if (outcome == PortChangeSignal::Outcome::Changed) {
                const Clock::time_point signalled = Clock::now();
                // A new signal restarts the schedule of rereads from its own moment.
                rereads_.clear();
                for (const auto delay : kRereadDelays) {
                    rereads_.push_back(signalled + delay);
                }
                reread = true;
            }
        }
        if (reread) {
            std::vector<PortEvent> events;
            Reread(events);
            // A reread that finds nothing changed goes back to waiting until the deadline.
            if (!events.empty()) {
                return events;
            }
        }
    }
}

}  // namespace lirandol
