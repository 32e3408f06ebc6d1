// Many acceptors at once, inside the process: a worker whose thread the system will not start,
// and a stop that comes before any frame. Each port gets its own result, nothing hangs, and
// every port is closed again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <system_error>

#include "cli/Batch.h"
#include "sim/VirtualAcceptor.h"

namespace lirandol::cli {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

struct Acceptors {
    std::vector<std::unique_ptr<VirtualAcceptor>> list;
    std::vector<std::string> ports;

    explicit Acceptors(int count) {
        for (int i = 0; i < count; ++i) {
            list.push_back(std::make_unique<VirtualAcceptor>());
            ports.push_back(list.back()->PortName());
        }
    }

    void ExpectEveryPortClosed() const {
        for (const auto& acceptor : list) {
            EXPECT_TRUE(acceptor->WaitFor(
                [](const AcceptorReport& r) { return !r.portOpen && r.opens == r.closes; }, 2s));
        }
    }
};

// Starts every worker but number `refused`, for which the system "has no thread".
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
    Acceptors acceptors(3);
    const std::vector<RunOutcome> outcomes =
        ProgramAll(acceptors.ports, nullptr, nullptr, RefusingWorker(1));
    ASSERT_EQ(outcomes.size(), 3U);
    EXPECT_EQ(outcomes[0].state, RunOutcome::State::Programmed);
    EXPECT_EQ(outcomes[1].state, RunOutcome::State::Failed);
    EXPECT_EQ(outcomes[1].error,
              "Не удалось запустить поток для порта. (Resource temporarily unavailable)");
    EXPECT_EQ(outcomes[2].state, RunOutcome::State::Programmed);
    acceptors.ExpectEveryPortClosed();
    EXPECT_TRUE(acceptors.list[0]->Report().MatchesImage());
    EXPECT_EQ(acceptors.list[1]->Report().opens, 0);
    EXPECT_TRUE(acceptors.list[2]->Report().MatchesImage());

    std::ostringstream table;
    PrintRunTable(table, outcomes);
    EXPECT_THAT(table.str(), HasSubstr(acceptors.ports[1]));
    EXPECT_THAT(table.str(), HasSubstr("Не удалось запустить поток для порта."));
}

TEST(ProbeAll, AWorkerThatCannotStartIsThatPortsErrorAndTheOthersAreProbed) {
    Acceptors acceptors(3);
    const std::vector<ProbeOutcome> outcomes =
        ProbeAll(acceptors.ports, nullptr, RefusingWorker(0));
    ASSERT_EQ(outcomes.size(), 3U);
    EXPECT_FALSE(outcomes[0].found);
    EXPECT_THAT(outcomes[0].error, HasSubstr("Не удалось запустить поток для порта."));
    EXPECT_TRUE(outcomes[1].found);
    EXPECT_TRUE(outcomes[2].found);
    acceptors.ExpectEveryPortClosed();
}

TEST(ProgramAll, AStopBeforeTheFirstFrameLeavesEveryAcceptorNotReached) {
    Acceptors acceptors(2);
    StopToken stop;
    stop.Request();
    const std::vector<RunOutcome> outcomes = ProgramAll(acceptors.ports, nullptr, &stop);
    for (const RunOutcome& outcome : outcomes) {
        EXPECT_EQ(outcome.state, RunOutcome::State::NotReached);
        EXPECT_EQ(outcome.framesWritten, 0U);
    }
    acceptors.ExpectEveryPortClosed();
    for (const auto& acceptor : acceptors.list) {
        EXPECT_TRUE(acceptor->Report().received.empty());
    }
    std::ostringstream table;
    PrintRunTable(table, outcomes);
    EXPECT_THAT(table.str(), HasSubstr("не начато"));
}

}  // namespace
}  // namespace lirandol::cli
