// SPDX-License-Identifier: GPL-3.0-or-later
// Opens that the system holds up. Some ports block in the system's open call itself: a Bluetooth
// serial port while it looks for its far device (2.5 to 30 s, and often it fails after that),
// some virtual ports. Such an open runs on a thread of its own, so that the port's owner can keep
// its window painted meanwhile and give up after a limit; what the system opens after that is
// released as soon as the call returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "link/EComPort.h"

namespace lirandol {

// How long the owner waits for the system's open, and what it does meanwhile.
struct OpenWait {
    // None: as long as the system takes.
    std::optional<std::chrono::milliseconds> limit;
    // Called on the owner once an open has taken kSlowOpen, then every kSlowOpenTick until it
    // ends.
    std::function<void()> whileSlow;

    bool Bounded() const { return limit.has_value() || static_cast<bool>(whileSlow); }
};

// An open that takes longer than this is slow: a port with a device behind it opens in well
// under it.
inline constexpr std::chrono::milliseconds kSlowOpen{250};
inline constexpr std::chrono::milliseconds kSlowOpenTick{50};

// What the system's open call answered: the device it opened (a handle or a descriptor), or the
// code of its failure.
struct SystemOpen {
    std::intptr_t device = 0;
    int error = 0;  // 0: opened
};

// Runs `open` (the system's open call of `path`, which must not throw) and returns its answer.
// With `wait` bounded, the call runs on a thread of its own while this one waits as `wait` says;
// past the limit this raises OpenTimedOut(limit), and once the call returns, what it opened is
// handed to `release` on that thread. A later open of the same path while such a call is still
// in the system waits for that call rather than making another, and takes what it opens. When
// the system gives no thread, or `wait` is not bounded (and no earlier call of the path is still
// in the system), `open` runs on this thread.
SystemOpen OpenWithin(const std::string& path, const OpenWait& wait,
                      const std::function<SystemOpen()>& open,
                      const std::function<void(std::intptr_t)>& release);

// The error of an open given up after `limit`: "Порт не открылся за 5 с".
EComPort OpenTimedOut(std::chrono::milliseconds limit);

}  // namespace lirandol
