// SPDX-License-Identifier: GPL-3.0-or-later
// One emulated USB device on the usbredir protocol: QEMU's usb-redir device connects to its unix
// socket, and the device answers as the USB host side (the side a real device sits on). The
// protocol itself is libusbredirparser's; this class is what the device does with it: its
// descriptors, its control requests (the chip model), and its bulk endpoints fed from and into
// the chip's serial line.
//
// A bulk OUT transfer is taken into the chip's transmit FIFO as there is room, and only then
// completed: while the FIFO is full the transfer waits, as a chip's NAKs hold back the host. A
// bulk IN transfer waits until received bytes have arrived. A new connection is a new plug-in; a
// closed one is the device pulled out.
#pragma once

#include <poll.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Chips.h"
#include "EventLog.h"
#include "SerialLine.h"

struct usbredirparser;
struct usb_redir_control_packet_header;
struct usb_redir_bulk_packet_header;

namespace rigusb {

class RedirDevice {
  public:
    RedirDevice(std::string name, std::unique_ptr<ChipModel> chip, SerialLine& line, EventLog& log);
    ~RedirDevice();
    RedirDevice(const RedirDevice&) = delete;
    RedirDevice& operator=(const RedirDevice&) = delete;

    void Listen(const std::string& path);
    void AddPollFds(std::vector<pollfd>& fds) const;
    void HandlePoll(const std::vector<pollfd>& fds);

    // Moves data between the endpoints and the line as of `now`.
    void Advance(std::int64_t now);
    std::int64_t NextDeadline() const;

    // The protocol's callbacks, through the parser's private pointer.
    int ReadSocket(std::uint8_t* data, int count);
    int WriteSocket(std::uint8_t* data, int count);
    void SendDevice();
    void Control(std::uint64_t id, usb_redir_control_packet_header* header, std::uint8_t* data,
                 int length);
    void Bulk(std::uint64_t id, usb_redir_bulk_packet_header* header, std::uint8_t* data,
              int length);
    void Cancel(std::uint64_t id);
    void SetConfiguration(std::uint64_t id, std::uint8_t configuration);
    void GetConfiguration(std::uint64_t id);
    void SetAltSetting(std::uint64_t id, std::uint8_t interface, std::uint8_t alt);
    void InterruptReceiving(std::uint64_t id, std::uint8_t endpoint);
    void BusReset();

  private:
    struct OutTransfer {
        std::uint64_t id;
        std::uint8_t endpoint;
        std::vector<std::uint8_t> data;
        std::size_t taken = 0;
    };
    struct InTransfer {
        std::uint64_t id;
        std::uint8_t endpoint;
        std::uint32_t length;
    };

    void Accept();
    void Disconnect();
    void Flush();
    void CompleteBulk(std::uint64_t id, std::uint8_t endpoint, std::uint8_t status,
                      std::uint32_t length, std::vector<std::uint8_t> data);

    std::string name_;
    std::unique_ptr<ChipModel> chip_;
    SerialLine& line_;
    EventLog& log_;
    int listenFd_ = -1;
    int fd_ = -1;
    usbredirparser* parser_ = nullptr;
    bool broken_ = false;  // the connection failed: to be closed by the poll loop
    std::uint8_t configuration_ = 0;
    std::deque<OutTransfer> out_;
    std::deque<InTransfer> in_;
};

}  // namespace rigusb
