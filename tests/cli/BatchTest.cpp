// SPDX-License-Identifier: GPL-3.0-or-later
// Many acceptors at once, inside the process: a worker whose thread the system will not start,
// and a stop that comes before any frame. Each port gets its own result, nothing hangs, and
// every port is closed again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <system_error>

#include "cli/output/BatchReport.h"
#include "tests/support/VirtualAcceptors.h"

namespace lirandol::cli {
namespace {

using namespace std::chrono_literals;
using test::VirtualAcceptors;
using ::testing::HasSubstr;

// Starts every port's worker but number `refused`, for which the system "has no thread".
WorkerStarter RefusingWorker(std::size_t refused) {
    auto count = std::make_shared<std::size_t>(0);
    return [count, refused](std::function<void()> work) {
        if ((*count)++ == refused) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::thread(std::move(work));
    };
}

// A worker the system gives no thread while the others hold theirs: that port waits for the next
// wave, once the others have given their threads back, and is programmed too.
TEST(ProgramAll, AWorkerRefusedAThreadRunsInTheNextWave) {
    VirtualAcceptors acceptors(3);
    PortWorkers workers(RefusingWorker(1));
    const std::vector<RunOutcome> outcomes =
        ProgramAll(acceptors.ports, nullptr, nullptr, &workers);
    ASSERT_EQ(outcomes.size(), 3U);
    for (const RunOutcome& outcome : outcomes) {
        EXPECT_EQ(outcome.state, RunOutcome::State::Programmed) << outcome.port;
    }
    EXPECT_TRUE(acceptors.EveryPortClosed(2s));
    for (const auto& acceptor : acceptors.list) {
        EXPECT_TRUE(acceptor->Report().MatchesImage());
        EXPECT_EQ(acceptor->Report().opens, 1);
    }
}

TEST(ProbeAll, AWorkerRefusedAThreadProbesInTheNextWave) {
    VirtualAcceptors acceptors(3);
    PortWorkers workers(RefusingWorker(0));
    const std::vector<ProbeOutcome> outcomes =
        ProbeAll(acceptors.ports, nullptr, nullptr, &workers);
    ASSERT_EQ(outcomes.size(), 3U);
    for (const ProbeOutcome& outcome : outcomes) {
        EXPECT_TRUE(outcome.found) << outcome.port;
        EXPECT_FALSE(outcome.failure) << outcome.port;
    }
    EXPECT_TRUE(acceptors.EveryPortClosed(2s));
}

// No thread at all: no wave gets a port through, and each port has that as its error.
TEST(ProgramAll, WithNoThreadToBeHadEveryPortHasThatAsItsError) {
    VirtualAcceptors acceptors(3);
    PortWorkers workers([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    const std::vector<RunOutcome> outcomes =
        ProgramAll(acceptors.ports, nullptr, nullptr, &workers);
    ASSERT_EQ(outcomes.size(), 3U);
    for (const RunOutcome& outcome : outcomes) {
        EXPECT_EQ(outcome.state, RunOutcome::State::Failed);
        EXPECT_EQ(FailureText(outcome.failure),
                  "Не удалось запустить поток для порта. (Ресурс временно недоступен)");
    }
    for (const auto& acceptor : acceptors.list) {
        EXPECT_EQ(acceptor->Report().opens, 0);
    }
    std::ostringstream table;
    PrintRunTable(table, outcomes);
    EXPECT_THAT(table.str(), HasSubstr(acceptors.ports[1] + " "));
    EXPECT_THAT(table.str(), HasSubstr("Не удалось запустить поток для порта (Ресурс временно "
                                       "недоступен): записано 0 из 187 кадров, ответил на 0 из "
                                       "187 кадров. Закройте лишние программы и прошейте снова."));
}

TEST(ProgramAll, AStopBeforeTheFirstFrameLeavesEveryAcceptorNotReached) {
    VirtualAcceptors acceptors(2);
    StopToken stop;
    stop.Request();
    const std::vector<RunOutcome> outcomes = ProgramAll(acceptors.ports, &stop);
    for (const RunOutcome& outcome : outcomes) {
        EXPECT_EQ(outcome.state, RunOutcome::State::NotReached);
        EXPECT_EQ(outcome.framesWritten, 0U);
    }
    EXPECT_TRUE(acceptors.EveryPortClosed(2s));
    for (const auto& acceptor : acceptors.list) {
        EXPECT_TRUE(acceptor->Report().received.empty());
    }
    std::ostringstream table;
    PrintRunTable(table, outcomes);
    EXPECT_THAT(table.str(), HasSubstr("не начато"));
}

}  // namespace
}  // namespace lirandol::cli
