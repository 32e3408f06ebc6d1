// SPDX-License-Identifier: GPL-3.0-or-later
// A port's worker: one thread, started once, doing its jobs one after another; a worker the
// system gives no thread; and what a failure handed on as data tells of itself.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/PortFailure.h"
#include "batch/PortWorker.h"
#include "link/EComPort.h"

namespace lirandol {
namespace {

// Five jobs go to the same port's worker. The starter counts thread starts, so one start, the
// order 0 to 4 and a single thread id that differs from the test's own together show the worker is
// started once and runs its jobs in turn.
TEST(PortWorker, DoesEveryJobInTurnOnOneThreadOfItsOwn) {
    std::atomic<int> starts{0};
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::promise<void> last;
    {
        // Destroying workers at the end of this scope waits for every posted job, so order and
        // threads are read only after all five jobs have run.
        PortWorkers workers([&starts](std::function<void()> work) {
            ++starts;
            return std::thread(std::move(work));
        });
        for (int job = 0; job < 5; ++job) {
            workers.Of("ttyUSB0").Post([&, job] {
                // The jobs run on the worker thread while the test thread is still posting, so
                // both vectors are filled under the mutex.
                std::lock_guard lock(mutex);
                order.push_back(job);
                threads.push_back(std::this_thread::get_id());
            });
        }
    }  // the bench ends once every job posted has ended
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_EQ(threads.size(), 5U);
    for (const std::thread::id id : threads) {
        EXPECT_EQ(id, threads[0]);
    }
    EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST(PortWorker, AWorkerTheSystemGivesNoThreadIsTriedAgainNextTime) {
    // Trace: the first start sees 1 > 0 (and leaves refusals at 0), so it throws; the second sees
    // 0 > 0 is false and returns a real thread.
    int refusals = 1;
    PortWorkers workers([&refusals](std::function<void()> work) {
        if (refusals-- > 0) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::thread(std::move(work));
    });
    std::optional<PortFailure> failure;
    try {
        workers.Of("ttyUSB0");
    } catch (const WorkerNotStarted&) {
        // The refused start comes out of Of as WorkerNotStarted, and wrapping the current
        // exception in a PortFailure lets the checks below read its kind, system code and trouble.
        failure = PortFailure(std::current_exception());
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->ErrorKind(), PortErrorKind::ThreadFailed);
    EXPECT_EQ(failure->OsCode(), std::make_error_code(std::errc::resource_unavailable_try_again));
    EXPECT_EQ(failure->Trouble(), PortTrouble::NoThread);
    std::promise<void> ran;
    // Asking again for the same port name calls the starter again, which now succeeds; the promise
    // shows the job posted there really ran.
    workers.Of("ttyUSB0").Post([&ran] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(PortFailure, TellsItsKindAndItsSystemCodeWithoutItsText) {
    struct Case {
        const char* name;
        PortFailure failure;
        std::optional<PortErrorKind> kind;
        std::error_code code;
    };
    // Only the default-constructed case ("none") should test false. A busy port gives an empty
    // code, and a plain runtime_error gives no kind and an empty code.
    const std::vector<Case> cases = {
        {"none", PortFailure(), std::nullopt, {}},
        {"no such port", PortFailure::Of(EComPort(ComError::NotFound, ENOENT)),
         PortErrorKind::NotFound, PlatformErrorCode(ENOENT)},
        {"busy, no code", PortFailure::Of(EComPort(ComError::Busy)), PortErrorKind::Busy, {}},
        {"pulled out mid-run", PortFailure::Of(EComPort(ComError::Write, EIO)),
         PortErrorKind::DeviceGone, PlatformErrorCode(EIO)},
        {"no event thread",
         PortFailure::Of(EComPort(ComError::SetupComm, PortErrorKind::ThreadFailed,
                                  std::make_error_code(std::errc::resource_unavailable_try_again))),
         PortErrorKind::ThreadFailed,
         std::make_error_code(std::errc::resource_unavailable_try_again)},
        {"no port's error", PortFailure::Of(std::runtime_error("x")), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<bool>(c.failure), c.name != std::string("none")) << c.name;
        EXPECT_EQ(c.failure.ErrorKind(), c.kind) << c.name;
        EXPECT_EQ(c.failure.OsCode(), c.code) << c.name;
    }
}

}  // namespace
}  // namespace lirandol
