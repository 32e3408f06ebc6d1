// SPDX-License-Identifier: GPL-3.0-or-later
// Serial ports appearing and vanishing (an adapter plugged in, pulled out), told as events.
//
// The watcher never opens or polls a device. It waits on the system's own sign that the set of
// ports may have changed (inotify on /dev on Linux, a registry notification on Windows), then
// reads the port list again and tells the difference. Since udev finishes a new port's links and
// mode a moment after the kernel makes its node, it reads the list once more 0.25 s and 1 s after
// each sign.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lirandol {

struct PortEvent {
    enum class Kind { Appeared, Disappeared };
    Kind kind;
    std::string port;
    bool operator==(const PortEvent&) const = default;
};

// What appeared and what vanished between two lists: the vanished first, each in list order.
std::vector<PortEvent> DiffPortLists(const std::vector<std::string>& before,
                                     const std::vector<std::string>& after);

// The system's sign that ports may have changed.
class PortChangeSignal {
  public:
    enum class Outcome { Changed, Woken, TimedOut };
    virtual ~PortChangeSignal() = default;
    // Waits for a sign, a Wake, or the end of `timeout`.
    virtual Outcome Wait(std::chrono::milliseconds timeout) = 0;
    // Ends a Wait in progress (or the next one) at once. Any thread may call it.
    virtual void Wake() = 0;
};

class PortWatcher {
  public:
    using Lister = std::function<std::vector<std::string>()>;
    // What tells one device under a name from the next under the same name (a device file's
    // inode and change time): an adapter pulled out and plugged back between two reads of the
    // list, or a new pseudo-terminal given a number just freed, is then told as gone and back.
    using Identifier = std::function<std::string(const std::string& port)>;

    // Reads the list once, at once: Present() is then the ports there at the start.
    PortWatcher(std::unique_ptr<PortChangeSignal> signal, Lister list, Identifier identify = {});

    const std::vector<std::string>& Present() const { return present_; }

    // Waits until ports appear or vanish, Wake is called, or `timeout` passes; returns the
    // changes (none after a Wake or at the timeout). Raises what the lister raises.
    std::vector<PortEvent> WaitForChanges(std::chrono::milliseconds timeout);

    // Ends a WaitForChanges in progress (or the next one). Any thread may call it.
    void Wake() { signal_->Wake(); }

  private:
    using Clock = std::chrono::steady_clock;

    std::unique_ptr<PortChangeSignal> signal_;
    void Reread(std::vector<PortEvent>& events);

    Lister list_;
    Identifier identify_;
    std::vector<std::string> present_;
    std::map<std::string, std::string> identities_;  // of the present ports, with an Identifier
    std::vector<Clock::time_point> rereads_;         // the later reads after a sign, soonest first
};

// The watcher of this system's serial ports; with `onlyThese` not empty, of those names alone
// (as the user wrote them). Raises EComPort(Registry) when the system cannot be watched.
std::unique_ptr<PortWatcher> CreatePortWatcher(const std::vector<std::string>& onlyThese);

}  // namespace lirandol
