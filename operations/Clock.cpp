#include "operations/Clock.h"

#include "link/Sleep.h"

namespace lirandol {

void SystemClock::Sleep(std::chrono::milliseconds duration) {
    SleepAtLeast(duration);
}

}  // namespace lirandol
