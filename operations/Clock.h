// The fixed pauses of the search and the run go through a clock, so that tests can run them in
// virtual time.
#pragma once

#include <chrono>

namespace lirandol {

class Clock {
  public:
    virtual ~Clock() = default;
    // Blocks for at least `duration`; no hand-over call runs meanwhile.
    virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// Real time, never shorter than asked.
class SystemClock final : public Clock {
  public:
    void Sleep(std::chrono::milliseconds duration) override;
};

}  // namespace lirandol
