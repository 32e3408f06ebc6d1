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

TEST(ProgramAll, AWorkerThatCannotStartIsThatPortsErrorAndTheOthersAreProgrammed) {
    VirtualAcceptors acceptors(3);
    PortWorkers workers(RefusingWorker(1));
    const std::vector<RunOutcome> outcomes =
        ProgramAll(acceptors.ports, nullptr, nullptr, &workers);
    ASSERT_EQ(outcomes.size(), 3U);
    EXPECT_EQ(outcomes[0].state, RunOutcome::State::Programmed);
    EXPECT_EQ(outcomes[1].state, RunOutcome::State::Failed);
    EXPECT_EQ(FailureText(outcomes[1].failure),
              "Не удалось запустить поток для порта. (Ресурс временно недоступен)");
    EXPECT_EQ(outcomes[2].state, RunOutcome::State::Programmed);
    EXPECT_TRUE(acceptors.EveryPortClosed(2s));
    EXPECT_TRUE(acceptors.list[0]->Report().MatchesImage());
    EXPECT_EQ(acceptors.list[1]->Report().opens, 0);
    EXPECT_TRUE(acceptors.list[2]->Report().MatchesImage());

    std::ostringstream table;
    PrintRunTable(table, outcomes);
    EXPECT_THAT(table.str(), HasSubstr(acceptors.ports[1]));
    EXPECT_THAT(table.str(), HasSubstr("Не удалось запустить поток для порта."));
}

TEST(ProbeAll, AWorkerThatCannotStartIsThatPortsErrorAndTheOthersAreProbed) {
    VirtualAcceptors acceptors(3);
    PortWorkers workers(RefusingWorker(0));
    const std::vector<ProbeOutcome> outcomes =
        ProbeAll(acceptors.ports, nullptr, nullptr, &workers);
    ASSERT_EQ(outcomes.size(), 3U);
    EXPECT_FALSE(outcomes[0].found);
    EXPECT_THAT(FailureText(outcomes[0].failure),
                HasSubstr("Не удалось запустить поток для порта."));
    EXPECT_TRUE(outcomes[1].found);
    EXPECT_TRUE(outcomes[2].found);
    EXPECT_TRUE(acceptors.EveryPortClosed(2s));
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
