#include "link/PortWatcher.h"

#include <algorithm>

namespace lirandol {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

constexpr std::chrono::milliseconds kRereadDelays[] = {std::chrono::milliseconds(250),
                                                       std::chrono::milliseconds(1000)};

}  // namespace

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

PortWatcher::PortWatcher(std::unique_ptr<PortChangeSignal> signal, Lister list)
    : signal_(std::move(signal)), list_(std::move(list)), present_(list_()) {}

std::vector<PortEvent> PortWatcher::WaitForChanges(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const Clock::time_point now = Clock::now();
        bool reread = false;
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
                return {};
            }
            if (outcome == PortChangeSignal::Outcome::Changed) {
                const Clock::time_point signalled = Clock::now();
                rereads_.clear();
                for (const auto delay : kRereadDelays) {
                    rereads_.push_back(signalled + delay);
                }
                reread = true;
            }
        }
        if (reread) {
            std::vector<std::string> listed = list_();
            std::vector<PortEvent> events = DiffPortLists(present_, listed);
            present_ = std::move(listed);
            if (!events.empty()) {
                return events;
            }
        }
    }
}

}  // namespace lirandol
