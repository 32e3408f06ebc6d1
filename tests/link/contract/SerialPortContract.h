// SPDX-License-Identifier: GPL-3.0-or-later
// What the port object must do on every platform's backend, written once: each platform's test
// binary compiles SerialPortContract.cpp and instantiates the suite with its own ports.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/DeviceFrame.h"

namespace lirandol::test {

// The acceptor's reply frame, sent on every open of AcceptorPort.
inline constexpr const auto& kContractReply = kReplyFrame.bytes;
// What AcceptorPort and VanishingPort answer to each valid frame they receive.
inline constexpr std::array<std::uint8_t, 5> kContractAnswer{0x01, 0x02, 0x03, 0x04, 0x05};

// The ports a platform puts behind the port object for one test.
class PortContractPorts {
  public:
    virtual ~PortContractPorts() = default;
    // A device that never sends anything.
    virtual std::string SilentPort() = 0;
    // An acceptor: kContractReply on every open, kContractAnswer for every frame.
    virtual std::string AcceptorPort() = 0;
    // The same acceptor, which vanishes as a pulled-out adapter once it has three frames.
    virtual std::string VanishingPort() = 0;
    // Names of ports that do not exist here.
    virtual std::vector<std::string> MissingPorts() = 0;
    // Returns once the acceptor behind AcceptorPort has seen the port closed, so that the next
    // open is one it notices (and replies to).
    virtual void LetTheAcceptorSeeTheClose() = 0;
};

// A platform's ports, made afresh for each test.
struct PortContractPlatform {
    std::string name;
    std::function<std::unique_ptr<PortContractPorts>()> makePorts;
};

inline void PrintTo(const PortContractPlatform& platform, std::ostream* out) {
    *out << platform.name;
}

class SerialPortContract : public ::testing::TestWithParam<PortContractPlatform> {
  protected:
    void SetUp() override { ports = GetParam().makePorts(); }
    std::unique_ptr<PortContractPorts> ports;
};

}  // namespace lirandol::test
