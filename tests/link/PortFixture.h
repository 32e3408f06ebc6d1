// SPDX-License-Identifier: GPL-3.0-or-later
// A port object with the acceptor's stored settings on a scripted line, owned by the test thread
// through a queue of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/EComPort.h"
#include "link/HandOverQueue.h"
#include "link/PortCommand.h"
#include "link/TBComPort.h"
#include "tests/support/HandOverWait.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/ScriptedBackend.h"

namespace lirandol::test {

// The message of the EComPort that `action` raises, or "(no error)".
template <typename Action>
std::string ErrorMessageOf(Action&& action) {
    try {
        action();
    } catch (const EComPort& error) {
        return error.what();
    }
    return "(no error)";
}

class PortFixture : public ::testing::Test {
  protected:
    PortFixture() { ApplyEu2PortSettings(*port); }

    // The log entries from the first one equal to `from` on.
    std::vector<std::string> LogFrom(const std::string& from) const {
        std::vector<std::string> log = line->Log();
        auto it = std::find(log.begin(), log.end(), from);
        return {it, log.end()};
    }

    // Bytes arrive and the event thread has posted their dispatch, which waits for the owner.
    void ReceiveAndWaitForHandOver(const std::vector<std::uint8_t>& bytes) {
        line->Receive(bytes);
        ASSERT_TRUE(WaitForHandOver(queue));
    }

    std::shared_ptr<ScriptedLine> line = std::make_shared<ScriptedLine>();
    HandOverQueue queue;  // declared before the port, so it outlives it
    std::unique_ptr<TBComPort> port =
        std::make_unique<TBComPort>(std::make_unique<ScriptedBackend>(line), queue);
};

}  // namespace lirandol::test
