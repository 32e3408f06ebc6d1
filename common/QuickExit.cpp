// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/QuickExit.h"

#include <map>
#include <mutex>
#include <utility>

namespace lirandol {

namespace {

struct Registry {
    std::mutex mutex;
    unsigned long long next = 0;
    std::map<unsigned long long, std::function<void()>> actions;
};

// Never destroyed: a quick exit may come while static objects are being torn down.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

}  // namespace

AtQuickExit::AtQuickExit(std::function<void()> action) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    id_ = registry.next++;
    registry.actions.emplace(id_, std::move(action));
}

AtQuickExit::~AtQuickExit() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.actions.erase(id_);
}

void RunQuickExitActions() noexcept {
    Registry& registry = TheRegistry();
    // Held until the process ends: nothing is let go under an action, and nothing new comes.
    registry.mutex.lock();
    for (auto it = registry.actions.rbegin(); it != registry.actions.rend(); ++it) {
        try {
            it->second();
        } catch (...) {
            // The process ends in a moment; the other actions still run.
        }
    }
}

}  // namespace lirandol
