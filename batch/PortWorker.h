// SPDX-License-Identifier: GPL-3.0-or-later
// One worker per port: a thread of its own that does the port's probes and runs one after
// another, each with a port object of its own made on that thread (so that its notifications run
// there and nothing is shared between acceptors on the path of a frame). The thread is started
// once, with the port's first job, and waits for the next job on a condition variable: no thread
// is started per probe, per run or per attempt.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace lirandol {

// Starts the thread of one port's worker, or raises std::system_error as std::thread does when
// the system gives none. Empty: std::thread itself; tests count or refuse the starts.
using WorkerStarter = std::function<std::thread(std::function<void()> work)>;

class PortWorker {
  public:
    // Starts the worker's thread; raises WorkerNotStarted when the system gives none.
    explicit PortWorker(const WorkerStarter& start);
    // Lets the jobs posted end, then ends the thread.
    ~PortWorker();
    PortWorker(const PortWorker&) = delete;
    PortWorker& operator=(const PortWorker&) = delete;

    // Runs `job` on the worker's thread after the jobs posted before it. A job must not throw.
    void Post(std::function<void()> job);

  private:
    void Serve();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
    bool quit_ = false;
    std::thread thread_;  // last: started once the rest is there
};

// The workers of a bench's ports, each started the first time its port has work, and ended
// with the bench.
class PortWorkers {
  public:
    explicit PortWorkers(WorkerStarter start = {}) : start_(std::move(start)) {}

    // The worker of `port`, started now if it has none; raises WorkerNotStarted when the system
    // gives no thread (the next call tries again).
    PortWorker& Of(const std::string& port);
    // Ends the worker of `port` (a port gone for good), once the jobs posted to it have ended.
    void Retire(const std::string& port) { workers_.erase(port); }
    // Ends every worker for which `retire(port)` holds, each once its jobs have ended: the
    // threads of ports with nothing more to do, given back when the system has none to spare.
    // Returns how many were ended.
    std::size_t RetireIf(const std::function<bool(const std::string& port)>& retire);

  private:
    WorkerStarter start_;
    std::map<std::string, std::unique_ptr<PortWorker>> workers_;
};

}  // namespace lirandol
