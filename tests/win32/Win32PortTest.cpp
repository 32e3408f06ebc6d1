// The Win32 backend and the port list under wine, against virtual acceptors behind COM ports that
// wine maps to pseudo-terminals (scripts/run-windows-tests.sh sets them up):
//   COM5  a device that never sends anything
//   COM6  an acceptor: it sends its reply frame on every open and answers each frame it is sent
//         with 01 02 03 04 05
//   COM7  an acceptor that vanishes, as a pulled-out adapter, after three frames
// What the port object does on them is the serial port contract (tests/link/contract/), which
// the Linux backend meets too; only the port list is Windows' own here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/ComPortList.h"
#include "tests/link/contract/SerialPortContract.h"

namespace lirandol::test {
namespace {

using namespace std::chrono_literals;

class WineContractPorts final : public PortContractPorts {
  public:
    std::string SilentPort() override { return "COM5"; }
    std::string AcceptorPort() override { return "COM6"; }
    std::string VanishingPort() override { return "COM7"; }
    std::vector<std::string> MissingPorts() override { return {"COM9", "COM5X", "NOSUCHPORT"}; }
    // The acceptor notices a close by looking at its pseudo-terminal, which takes it a moment;
    // an open of the same port right after a close could pass unnoticed, and bring no reply.
    void LetTheAcceptorSeeTheClose() override { std::this_thread::sleep_for(300ms); }
    ~WineContractPorts() override { LetTheAcceptorSeeTheClose(); }
};

INSTANTIATE_TEST_SUITE_P(Win32, SerialPortContract,
                         ::testing::Values(PortContractPlatform{
                             "WineComPorts", [] { return std::make_unique<WineContractPorts>(); }}),
                         [](const auto& platform) { return platform.param.name; });

TEST(RegistryPortList, ListsTheMappedPortsSorted) {
    std::vector<std::string> ports{"stale"};
    GetComPortList(ports);
    EXPECT_THAT(ports, testing::IsSupersetOf({"COM5", "COM6", "COM7"}));
    std::vector<std::string> sorted = ports;
    SortPortNames(sorted);
    EXPECT_EQ(ports, sorted);
}

}  // namespace
}  // namespace lirandol::test
