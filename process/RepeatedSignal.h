// SPDX-License-Identifier: GPL-3.0-or-later
// What a signal that ends a session means after the first one. A closed terminal sends SIGHUP
// twice (the kernel, then the shell), and a key held or pressed twice in a hurry sends two
// SIGINTs a few milliseconds apart: signals that come within a moment of the first are that same
// request. One that comes later is the user asking again, which ends the process at once.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace lirandol {

class RepeatedSignal {
  public:
    enum class Meaning {
        First,       // stop the action at its next safe point
        SameMoment,  // the first request again: nothing more to do
        Again,       // asked again: end at once
    };

    // Long enough for the shell's SIGHUP after the kernel's on a busy machine, short enough not
    // to swallow a second Ctrl+C that the user means.
    static constexpr std::chrono::milliseconds kMoment{500};

    // The meaning of a signal received at `at`. Safe to call from several threads.
    Meaning Take(std::chrono::steady_clock::time_point at);

  private:
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> first_;
};

}  // namespace lirandol
