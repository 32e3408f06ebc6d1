// SPDX-License-Identifier: GPL-3.0-or-later
// When the system took each frame's bytes: this benchmark's own write(2), in front of the C
// library's, notes the time just before and just after every five-byte write to a terminal. The
// gap from one frame's start to the next is then known from the writer's side, as the line sees
// it, without the delay a pseudo-terminal's far end adds on its own (the kernel hands bytes to it
// from a worker thread of its own, which the load beside a benchmark delays by milliseconds).
#pragma once

#include <chrono>
#include <cstddef>

namespace lirandol::bench {

struct FrameGaps {
    // The shortest gap from the end of the write(2) that took one frame to the start of the one
    // that took the next frame on the same port: the gap between the moments the system took the
    // two frames is never shorter than this.
    std::chrono::nanoseconds shortest = std::chrono::nanoseconds::max();
    // The longest such gap: a stall of the writer shows here.
    std::chrono::nanoseconds longest = std::chrono::nanoseconds::zero();
    std::size_t gaps = 0;
    std::size_t frames = 0;
};

// Forgets the writes noted so far.
void ForgetWrites();
// The gaps of the writes noted since the last ForgetWrites, port by port.
FrameGaps GapsOfWrites();

}  // namespace lirandol::bench
