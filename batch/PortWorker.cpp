// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/PortWorker.h"

#include <system_error>
#include <utility>

#include "batch/PortFailure.h"

namespace lirandol {

// Wraps only std::system_error from the starter in WorkerNotStarted; any other exception passes
// through unchanged. The lambda captures this, so Serve may run as soon as the thread starts,
// which is why thread_ is assigned last.
PortWorker::PortWorker(const WorkerStarter& start) {
    try {
        auto serve = [this] { Serve(); };
        thread_ = start ? start(serve) : std::thread(serve);
    } catch (const std::system_error& e) {
        throw WorkerNotStarted(e);
    }
}

// Serve returns only when quit_ is set and jobs_ is empty, so every job already posted still runs
// before join returns.
PortWorker::~PortWorker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    posted_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PortWorker::Post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    posted_.notify_one();
}

// The lock is dropped while a job runs, so Post can queue more jobs meanwhile; jobs run one at a
// time in posting order.
void PortWorker::Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        posted_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
        if (jobs_.empty()) {
            return;  // quit, with nothing left to do
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

// operator[] inserts an empty entry first; it is erased on failure so no null worker stays in the
// map and the next call starts a thread anew.
PortWorker& PortWorkers::Of(const std::string& port) {
    std::unique_ptr<PortWorker>& worker = workers_[port];
    if (!worker) {
        try {
            worker = std::make_unique<PortWorker>(start_);
        } catch (...) {
            workers_.erase(port);
            throw;
        }
    }
    return *worker;
}

// Erasing destroys each PortWorker, whose destructor joins its thread, so this call blocks until
// those workers' queued jobs have run.
std::size_t PortWorkers::RetireIf(const std::function<bool(const std::string& port)>& retire) {
    return std::erase_if(workers_, [&](const auto& worker) { return retire(worker.first); });
}

}  // namespace lirandol
