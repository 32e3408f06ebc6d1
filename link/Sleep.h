// Millisecond pauses of the search and the programming run.
#pragma once

#include <chrono>

namespace lirandol {

// Blocks the calling thread for at least `duration`, never less (the OS may give a little more).
void SleepAtLeast(std::chrono::milliseconds duration);

}  // namespace lirandol
