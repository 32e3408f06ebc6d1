// SPDX-License-Identifier: GPL-3.0-or-later
// One look at what other programs hold, shared by the opens of a round: a search over its ports,
// or a probe of many ports at once. Where the system can only tell by reading the descriptors of
// every process (Linux), that look costs far more than the open itself and is the same for every
// port, so a round makes it once instead of once a port.
//
// The look is as old as the round: a program that opens a port after it is not seen by the
// round's later opens (the flock and TIOCEXCL of the open still keep out every program that locks
// the port, whenever it came).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace lirandol {

class BusyCheckRound {
  public:
    // A device the look found held: its number, and where the number alone does not tell the
    // device (Linux's pseudo-terminals, numbered afresh in every devpts instance) its node, the
    // file system it lies on and its inode; both 0 where the number tells.
    struct HeldDevice {
        // Implicit: most devices are their number.
        HeldDevice(std::uint64_t number, std::uint64_t onFileSystem = 0,  // NOLINT
                   std::uint64_t node = 0)
            : device(number), fileSystem(onFileSystem), inode(node) {}
        std::uint64_t device;
        std::uint64_t fileSystem;
        std::uint64_t inode;
        auto operator<=>(const HeldDevice&) const = default;
    };
    // Sorted, each once.
    using Devices = std::vector<HeldDevice>;

    // What `look` finds (sorted by it), looked for once: the first caller runs it, callers on
    // other threads meanwhile wait for it, and every later one gets the same. A look that throws
    // is made again by the next caller.
    const Devices& HeldDevices(const std::function<Devices()>& look);

  private:
    // Held through the look, so that callers meanwhile wait for it. (Not std::call_once: with
    // some C++ runtimes a call that throws leaves it blocked for good.)
    std::mutex mutex_;
    bool looked_ = false;
    Devices devices_;
};

}  // namespace lirandol
