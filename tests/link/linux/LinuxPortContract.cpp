// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port contract on the Linux backend: virtual acceptors on pseudo-terminals.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sim/VirtualAcceptor.h"
#include "tests/link/contract/SerialPortContract.h"

namespace lirandol::test {
namespace {

// Gives the shared contract three acceptors: a silent one, one that answers each frame with
// kContractAnswer, and one that answers the same way but vanishes after three frames.
class LinuxContractPorts final : public PortContractPorts {
  public:
    LinuxContractPorts() {
        silent_.StaySilent();
        for (VirtualAcceptor* acceptor : {&acceptor_, &vanishing_}) {
            acceptor->AnswerFrames({kContractAnswer.begin(), kContractAnswer.end()});
        }
        // The vanishing acceptor lets the contract see a device lost in the middle of a transfer.
        vanishing_.VanishAfterFrames(3);
    }

    std::string SilentPort() override { return silent_.PortName(); }
    std::string AcceptorPort() override { return acceptor_.PortName(); }
    std::string VanishingPort() override { return vanishing_.PortName(); }
    // Names expected to have no device file under /dev, so opening them reports the port as
    // missing.
    std::vector<std::string> MissingPorts() override {
        return {"ttyS4095", "ttyUSB-NOSUCHPORT", "pts/99999"};
    }
    // Waits up to three seconds for the acceptor to see the close, so checks made after a close
    // see the port free.
    void LetTheAcceptorSeeTheClose() override {
        EXPECT_TRUE(acceptor_.WaitFor([](const AcceptorReport& r) { return !r.portOpen; },
                                      std::chrono::seconds(3)));
    }

  private:
    VirtualAcceptor silent_;
    VirtualAcceptor acceptor_;
    VirtualAcceptor vanishing_;
};

// Registers one platform named "PseudoTerminals". Its factory lets the contract build new
// acceptors whenever it asks, and the name becomes the suffix of each test name.
INSTANTIATE_TEST_SUITE_P(Linux, SerialPortContract,
                         ::testing::Values(PortContractPlatform{
                             "PseudoTerminals",
                             [] { return std::make_unique<LinuxContractPorts>(); }}),
                         [](const auto& platform) { return platform.param.name; });

}  // namespace
}  // namespace lirandol::test
