// A clock whose sleeps take no real time: each one is recorded, and a test may act inside it
// (make bytes arrive while the owner "sleeps", as a device would).
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "operations/Clock.h"

namespace lirandol::test {

class VirtualClock final : public Clock {
  public:
    void Sleep(std::chrono::milliseconds duration) override {
        sleeps.push_back(duration);
        if (duringSleep) {
            duringSleep(duration);
        }
        now += duration;
    }

    std::chrono::milliseconds now{0};
    std::vector<std::chrono::milliseconds> sleeps;
    std::function<void(std::chrono::milliseconds)> duringSleep;
};

}  // namespace lirandol::test
