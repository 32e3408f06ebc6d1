// SPDX-License-Identifier: GPL-3.0-or-later
// The acceptor's port object on a scripted line, a virtual clock and a recording view: what the
// search and the run need, with every order of events under the test's control.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "link/PortCommand.h"
#include "link/TBComPort.h"
#include "operations/PortSearch.h"
#include "operations/ProgrammingRun.h"
#include "operations/SearchState.h"
#include "tests/support/HandOverWait.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScriptedBackend.h"
#include "tests/support/VirtualClock.h"

namespace lirandol::test {

class OperationsFixture : public ::testing::Test {
  protected:
    OperationsFixture()
        : line(std::make_shared<ScriptedLine>()), port(std::make_unique<ScriptedBackend>(line)) {
        ApplyEu2PortSettings(port);
        port.OnRxChar = [this](TBComPort& sender, int count) {
            eu2ComPortRxChar(view, clock, state, sender, count);
        };
    }

    // Bytes arrive from the device; returns once the event thread has handed them over, so that
    // the next step that lets hand-overs run finds them there.
    void DeviceSends(const std::vector<std::uint8_t>& bytes) {
        line->Receive(bytes);
        ASSERT_TRUE(WaitForHandOver(port.Owner()));
    }

    // The device answers with `bytes` while the search waits on `portName`.
    void AnswerDuringProbeOf(const std::string& portName,
                             std::vector<std::uint8_t> bytes = kReply) {
        clock.duringSleep = [this, portName, bytes](std::chrono::milliseconds d) {
            if (d == std::chrono::milliseconds(1000) && port.Port() == portName) {
                DeviceSends(bytes);
            }
        };
    }

    void Search(std::vector<std::string> ports) {
        SearchContext context{view, port, clock, state,
                              [ports](std::vector<std::string>& list) { list = ports; }};
        FindPortButtonClick(context);
    }

    void Run() {
        RunContext context{view, port, clock, state};
        ProgButtonClick(context);
    }

    // The port names opened, in order.
    std::vector<std::string> Opened() const {
        std::vector<std::string> names;
        for (const std::string& entry : line->Log()) {
            if (entry.rfind("OpenDevice ", 0) == 0) {
                names.push_back(entry.substr(11));
            }
        }
        return names;
    }

    std::shared_ptr<ScriptedLine> line;
    RecordingView view;
    VirtualClock clock;
    SearchState state;  // the search's, as the window that owns the port keeps it
    TBComPort port;
};

}  // namespace lirandol::test
