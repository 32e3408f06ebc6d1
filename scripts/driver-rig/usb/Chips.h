// SPDX-License-Identifier: GPL-3.0-or-later
// The USB-serial chips the emulator plays: each one's descriptors (as the chip presents them:
// VID:PID, strings, interfaces, endpoints) and its answers to the vendor or class requests its
// Linux driver sends (line settings, modem lines, status, the init sequences).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SerialLine.h"

namespace rigusb {

struct Endpoint {
    std::uint8_t address;  // 0x80 set: IN
    std::uint8_t type;     // 2 bulk, 3 interrupt
    std::uint16_t maxPacket;
    std::uint8_t interval;
    std::uint8_t interface;
};

struct Interface {
    std::uint8_t number, cls, subclass, protocol;
    std::vector<std::uint8_t> classSpecific;  // functional descriptors after the interface's own
};

struct ChipDescription {
    std::uint16_t bcdUsb = 0x0110;
    std::uint8_t deviceClass = 0, deviceSubclass = 0, deviceProtocol = 0;
    std::uint16_t vendor = 0, product = 0, bcdDevice = 0;
    std::string manufacturer, productName, serialNumber;  // empty: no such string
    std::uint8_t maxPower = 50;                           // in 2 mA
    std::vector<Interface> interfaces;
    std::vector<Endpoint> endpoints;
    std::uint8_t bulkIn = 0, bulkOut = 0;

    std::vector<std::uint8_t> DeviceDescriptor() const;
    std::vector<std::uint8_t> ConfigurationDescriptor() const;
    // String descriptor `index` (0: the language list); empty when there is none.
    std::vector<std::uint8_t> StringDescriptor(std::uint8_t index) const;
};

struct Setup {
    std::uint8_t requestType, request;
    std::uint16_t value, index, length;

    bool In() const { return (requestType & 0x80) != 0; }
};

struct Reply {
    bool stall = false;
    std::vector<std::uint8_t> data;  // for an IN request; cut to the request's length
};

class ChipModel {
  public:
    explicit ChipModel(ChipDescription description) : description_(std::move(description)) {}
    virtual ~ChipModel() = default;

    const ChipDescription& Description() const { return description_; }

    // A vendor or class request (standard ones are answered from the descriptors). An IN request
    // the chip has no register for gets zeros of the asked length, as the drivers' probes of
    // registers they only log are content with.
    virtual Reply Request(const Setup& setup, const std::uint8_t* data, int length,
                          SerialLine& line) = 0;
    // A bus reset or a new plug-in: the chip's registers as at power-up.
    virtual void Reset() {}

  private:
    ChipDescription description_;
};

// "ch341", "pl2303", "cp210x" or "cdc_acm" (the driver that binds it); null for another name.
std::unique_ptr<ChipModel> MakeChip(const std::string& kind);

}  // namespace rigusb
