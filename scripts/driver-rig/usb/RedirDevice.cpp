// SPDX-License-Identifier: GPL-3.0-or-later
#include "RedirDevice.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <usbredirparser.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace rigusb {

namespace {

// Turns the parser's private pointer back into the device. Accept stores `this` there, so each
// callback lambda reaches the RedirDevice that owns the parser it was called from.
RedirDevice& Of(void* priv) {
    return *static_cast<RedirDevice*>(priv);
}

// Endpoint addresses as the protocol indexes them: OUT 0-15, IN 16-31.
int Index(std::uint8_t address) {
    // Bit 7 (the IN bit) becomes bit 4, and bits 4 to 6 of the address are dropped. For example,
    // 0x81 gives 0x10 | 1 = 17, and 0x02 gives 2.
    return ((address & 0x80) >> 3) | (address & 0x0F);
}

// The callbacks of packets a USB host side is never sent, or that need nothing from it.
void Ignore(void*) {}
void IgnoreId(void*, std::uint64_t) {}
// A template so that one instance fits each header type's callback pointer in the parser struct.
template <typename Header>
void IgnoreHeader(void*, std::uint64_t, Header*) {}
template <typename Header>
void IgnoreData(void*, std::uint64_t, Header*, std::uint8_t*, int) {}

// Only messages at the warning level or at the more severe levels, which have smaller numbers,
// reach stderr. Info and debug chatter is dropped.
void Log(void*, int level, const char* message) {
    if (level <= usbredirparser_warning) {
        std::fprintf(stderr, "lirandol-rig-usb: %s\n", message);
    }
}

}  // namespace

// The device owns its chip model. The serial line and the event log are references, so they must
// outlive the device. No socket exists until Listen.
RedirDevice::RedirDevice(std::string name, std::unique_ptr<ChipModel> chip, SerialLine& line,
                         EventLog& log)
    : name_(std::move(name)), chip_(std::move(chip)), line_(line), log_(log) {}

RedirDevice::~RedirDevice() {
    // Disconnect runs first, so the parser goes and an open connection is logged as unplugged
    // before the listening socket closes.
    Disconnect();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
}

void RedirDevice::Listen(const std::string& path) {
    // Non-blocking, so Accept inside the poll loop never waits for a connection that is not there.
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating NUL. A path as long as sun_path or longer is refused
    // rather than cut.
    if (listenFd_ < 0 || path.size() >= sizeof(address.sun_path)) {
        throw std::runtime_error("no socket for " + path);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    // The earlier unlink removes a socket file left behind, without which bind fails with the
    // address in use.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listenFd_, 4) != 0) {
        throw std::runtime_error("cannot listen on " + path + ": " + std::strerror(errno));
    }
}

void RedirDevice::AddPollFds(std::vector<pollfd>& fds) const {
    // The listener is always polled. The connection asks for POLLOUT only while the parser holds
    // unsent output, so a writable socket does not wake poll again and again.
    fds.push_back({listenFd_, POLLIN, 0});
    if (fd_ >= 0) {
        const bool writing = parser_ != nullptr && usbredirparser_has_data_to_write(parser_) != 0;
        fds.push_back({fd_, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0});
    }
}

// The vector may hold other objects' entries too, so entries are matched by descriptor number.
void RedirDevice::HandlePoll(const std::vector<pollfd>& fds) {
    for (const pollfd& entry : fds) {
        if (entry.revents == 0) {
            continue;
        }
        if (entry.fd == listenFd_) {
            Accept();
        } else if (entry.fd == fd_ && parser_ != nullptr) {
            // Hang-ups and errors are also read, so the read sees the end of file or the error and
            // the connection is marked broken.
            if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
                usbredirparser_do_read(parser_) == usbredirparser_read_io_error) {
                broken_ = true;
            }
            // Sends what the callbacks run by do_read queued, such as control replies or the
            // device description.
            Flush();
            if (broken_) {
                // The connection is closed only here, after do_read has returned, never from
                // inside a callback. Returning stops the scan because fd_ no longer names this
                // connection.
                Disconnect();
                return;
            }
        }
    }
}

// A failed accept, such as EAGAIN after a spurious wake-up, is ignored. A successful one replaces
// any current connection, which Disconnect logs as unplugged and resets first.
void RedirDevice::Accept() {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        return;
    }
    Disconnect();
    fd_ = fd;
    parser_ = usbredirparser_create();
    usbredirparser& p = *parser_;
    p.priv = this;
    p.log_func = Log;
    // Captureless lambdas convert to the plain function pointers the parser stores.
    p.read_func = [](void* priv, std::uint8_t* data, int count) {
        return Of(priv).ReadSocket(data, count);
    };
    p.write_func = [](void* priv, std::uint8_t* data, int count) {
        return Of(priv).WriteSocket(data, count);
    };
    // The peer's hello is what triggers the device description: interface info, endpoint info,
    // then connect.
    p.hello_func = [](void* priv, usb_redir_hello_header*) { Of(priv).SendDevice(); };
    p.reset_func = [](void* priv) { Of(priv).BusReset(); };
    p.set_configuration_func = [](void* priv, std::uint64_t id,
                                  usb_redir_set_configuration_header* h) {
        Of(priv).SetConfiguration(id, h->configuration);
    };
    p.get_configuration_func = [](void* priv, std::uint64_t id) { Of(priv).GetConfiguration(id); };
    p.set_alt_setting_func = [](void* priv, std::uint64_t id, usb_redir_set_alt_setting_header* h) {
        Of(priv).SetAltSetting(id, h->interface, h->alt);
    };
    p.get_alt_setting_func = [](void* priv, std::uint64_t id, usb_redir_get_alt_setting_header* h) {
        // Answered as if alt setting 0 had been set. The status always reports alt 0 with success.
        Of(priv).SetAltSetting(id, h->interface, 0);
    };
    p.start_interrupt_receiving_func = [](void* priv, std::uint64_t id,
                                          usb_redir_start_interrupt_receiving_header* h) {
        // Start and stop get the same success status. No interrupt packet is ever sent.
        Of(priv).InterruptReceiving(id, h->endpoint);
    };
    p.stop_interrupt_receiving_func = [](void* priv, std::uint64_t id,
                                         usb_redir_stop_interrupt_receiving_header* h) {
        Of(priv).InterruptReceiving(id, h->endpoint);
    };
    p.cancel_data_packet_func = [](void* priv, std::uint64_t id) { Of(priv).Cancel(id); };
    p.control_packet_func = [](void* priv, std::uint64_t id, usb_redir_control_packet_header* h,
                               std::uint8_t* data,
                               int length) { Of(priv).Control(id, h, data, length); };
    p.bulk_packet_func = [](void* priv, std::uint64_t id, usb_redir_bulk_packet_header* h,
                            std::uint8_t* data, int length) { Of(priv).Bulk(id, h, data, length); };
    // Interrupt, iso and buffered bulk packets are only released. No reply goes back.
    p.interrupt_packet_func = [](void* priv, std::uint64_t, usb_redir_interrupt_packet_header*,
                                 std::uint8_t* data,
                                 int) { usbredirparser_free_packet_data(Of(priv).parser_, data); };
    p.iso_packet_func = [](void* priv, std::uint64_t, usb_redir_iso_packet_header*,
                           std::uint8_t* data,
                           int) { usbredirparser_free_packet_data(Of(priv).parser_, data); };
    p.buffered_bulk_packet_func =
        [](void* priv, std::uint64_t, usb_redir_buffered_bulk_packet_header*, std::uint8_t* data,
           int) { usbredirparser_free_packet_data(Of(priv).parser_, data); };
    // The packets below are ones the device side sends. They arrive only from a misbehaving peer
    // and are dropped.
    p.device_connect_func = [](void*, usb_redir_device_connect_header*) {};
    p.device_disconnect_func = Ignore;
    p.interface_info_func = [](void*, usb_redir_interface_info_header*) {};
    p.ep_info_func = [](void*, usb_redir_ep_info_header*) {};
    p.configuration_status_func = IgnoreHeader<usb_redir_configuration_status_header>;
    p.alt_setting_status_func = IgnoreHeader<usb_redir_alt_setting_status_header>;
    p.start_iso_stream_func = IgnoreHeader<usb_redir_start_iso_stream_header>;
    p.stop_iso_stream_func = IgnoreHeader<usb_redir_stop_iso_stream_header>;
    p.iso_stream_status_func = IgnoreHeader<usb_redir_iso_stream_status_header>;
    p.interrupt_receiving_status_func = IgnoreHeader<usb_redir_interrupt_receiving_status_header>;
    p.alloc_bulk_streams_func = IgnoreHeader<usb_redir_alloc_bulk_streams_header>;
    p.free_bulk_streams_func = IgnoreHeader<usb_redir_free_bulk_streams_header>;
    p.bulk_streams_status_func = IgnoreHeader<usb_redir_bulk_streams_status_header>;
    p.start_bulk_receiving_func = IgnoreHeader<usb_redir_start_bulk_receiving_header>;
    p.stop_bulk_receiving_func = IgnoreHeader<usb_redir_stop_bulk_receiving_header>;
    p.bulk_receiving_status_func = IgnoreHeader<usb_redir_bulk_receiving_status_header>;
    p.filter_reject_func = Ignore;
    // The array of rules handed to this callback is released with free.
    p.filter_filter_func = [](void*, usbredirfilter_rule* rules, int) { free(rules); };
    p.device_disconnect_ack_func = Ignore;
    (void)IgnoreId;

    // Sixty-four-bit ids match the uint64_t ids used throughout. Thirty-two-bit bulk lengths
    // supply the length_high that Bulk and CompleteBulk use. The other two capabilities let
    // endpoint info carry max packet sizes and connect carry device_version_bcd.
    std::uint32_t caps[USB_REDIR_CAPS_SIZE] = {};
    usbredirparser_caps_set_cap(caps, usb_redir_cap_connect_device_version);
    usbredirparser_caps_set_cap(caps, usb_redir_cap_ep_info_max_packet_size);
    usbredirparser_caps_set_cap(caps, usb_redir_cap_64bits_ids);
    usbredirparser_caps_set_cap(caps, usb_redir_cap_32bits_bulk_length);
    // Plays the usbredir host side, the one a real device sits behind. Init queues this side's
    // hello, which the Flush below sends.
    usbredirparser_init(parser_, "lirandol-rig-usb", caps, USB_REDIR_CAPS_SIZE,
                        usbredirparser_fl_usb_host);
    log_.Write(Now(), name_, "plugged");
    Flush();
}

// The parser goes first, and broken_ is cleared so the next connection starts sound.
void RedirDevice::Disconnect() {
    if (parser_ != nullptr) {
        usbredirparser_destroy(parser_);
        parser_ = nullptr;
    }
    broken_ = false;
    // The rest runs only if a connection was open. Queued transfers are dropped without
    // completion, configuration 0 means unconfigured, and the chip and line return to power-up.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        out_.clear();
        in_.clear();
        configuration_ = 0;
        chip_->Reset();
        line_.Reset();
        log_.Write(Now(), name_, "unplugged");
    }
}

// Zero tells the parser there is nothing to read now. Minus one, on end of file or a real error,
// makes do_read report an I/O error, which HandlePoll turns into broken_.
int RedirDevice::ReadSocket(std::uint8_t* data, int count) {
    const ssize_t got = ::read(fd_, data, static_cast<std::size_t>(count));
    if (got > 0) {
        return static_cast<int>(got);
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        return 0;
    }
    return -1;  // end of file: QEMU let go of the device
}

int RedirDevice::WriteSocket(std::uint8_t* data, int count) {
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE. Returning 0
    // leaves the data queued for the next POLLOUT.
    const ssize_t sent = ::send(fd_, data, static_cast<std::size_t>(count), MSG_NOSIGNAL);
    if (sent >= 0) {
        return static_cast<int>(sent);
    }
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

void RedirDevice::Flush() {
    // Never disconnects: this runs inside the parser's callbacks too. The poll loop does.
    if (parser_ != nullptr && !broken_ && usbredirparser_has_data_to_write(parser_) != 0 &&
        usbredirparser_do_write(parser_) == usbredirparser_write_io_error) {
        broken_ = true;
    }
}

// Called from the hello callback. Its packets wait in the parser until the Flush that follows
// do_read.
void RedirDevice::SendDevice() {
    const ChipDescription& d = chip_->Description();
    usb_redir_interface_info_header interfaces{};
    interfaces.interface_count = static_cast<std::uint32_t>(d.interfaces.size());
    for (std::size_t i = 0; i < d.interfaces.size(); ++i) {
        interfaces.interface[i] = d.interfaces[i].number;
        interfaces.interface_class[i] = d.interfaces[i].cls;
        interfaces.interface_subclass[i] = d.interfaces[i].subclass;
        interfaces.interface_protocol[i] = d.interfaces[i].protocol;
    }
    usb_redir_ep_info_header endpoints{};
    // All 32 endpoint slots start invalid. Only endpoint 0 in both directions (slots 0 and 16) and
    // the described endpoints are filled in.
    std::fill(std::begin(endpoints.type), std::end(endpoints.type),
              std::uint8_t{usb_redir_type_invalid});
    for (const int control : {0, 16}) {
        endpoints.type[control] = usb_redir_type_control;
        endpoints.max_packet_size[control] = 64;
    }
    for (const Endpoint& e : d.endpoints) {
        const int i = Index(e.address);
        // The type is copied raw: 2 for bulk and 3 for interrupt, matching the protocol's type
        // numbers.
        endpoints.type[i] = e.type;
        endpoints.interval[i] = e.interval;
        endpoints.interface[i] = e.interface;
        endpoints.max_packet_size[i] = e.maxPacket;
    }
    usb_redir_device_connect_header device{};
    device.speed = usb_redir_speed_full;
    device.device_class = d.deviceClass;
    device.device_subclass = d.deviceSubclass;
    device.device_protocol = d.deviceProtocol;
    device.vendor_id = d.vendor;
    device.product_id = d.product;
    device.device_version_bcd = d.bcdDevice;
    usbredirparser_send_interface_info(parser_, &interfaces);
    usbredirparser_send_ep_info(parser_, &endpoints);
    usbredirparser_send_device_connect(parser_, &device);
}

void RedirDevice::Control(std::uint64_t id, usb_redir_control_packet_header* header,
                          std::uint8_t* data, int length) {
    const Setup setup{header->requesttype, header->request, header->value, header->index,
                      header->length};
    Reply reply;
    // Bits 5 and 6 of bmRequestType give the type. Zero means standard, and every other type,
    // reserved included, goes to the chip.
    if ((setup.requestType & 0x60) == 0) {
        // Standard requests: descriptors, status, features.
        const ChipDescription& d = chip_->Description();
        if (setup.request == 0x06 && setup.In()) {
            // GET_DESCRIPTOR puts the descriptor type in the high byte of wValue. For example,
            // 0x0302 asks for string 2. An unknown type or a missing string stalls.
            const int kind = setup.value >> 8;
            reply.data = kind == 1   ? d.DeviceDescriptor()
                         : kind == 2 ? d.ConfigurationDescriptor()
                         : kind == 3
                             ? d.StringDescriptor(static_cast<std::uint8_t>(setup.value & 0xFF))
                             : std::vector<std::uint8_t>{};
            reply.stall = reply.data.empty();
        } else if (setup.request == 0x00 && setup.In()) {
            // GET_STATUS answers two zero bytes: no status bit set, and no endpoint halted.
            reply.data = {0, 0};
        } else if (setup.request == 0x01 || setup.request == 0x03) {
            // Clear or set a feature (an endpoint's halt): nothing halts here.
        } else {
            // Any other standard request stalls, for example SET_ADDRESS (0x05).
            reply.stall = true;
        }
    } else {
        char text[80];
        // Logs a line such as "request 40 01 0000 0000 0", followed by an OUT request's data bytes
        // in hex, before the chip answers.
        std::snprintf(text, sizeof(text), "request %02x %02x %04x %04x %u", setup.requestType,
                      setup.request, setup.value, setup.index, setup.length);
        std::string what = text;
        if (!setup.In() && length > 0) {
            what += " ";
            for (int i = 0; i < length; ++i) {
                char hex[3];
                std::snprintf(hex, sizeof(hex), "%02x", data[i]);
                what += hex;
            }
        }
        log_.Write(Now(), name_, what);
        reply = chip_->Request(setup, data, length, line_);
    }
    // Released only after the chip's Request has read the data.
    if (data != nullptr) {
        usbredirparser_free_packet_data(parser_, data);
    }
    // The copy keeps requesttype, request, value and index. Only status and length change.
    usb_redir_control_packet_header answer = *header;
    answer.status = reply.stall ? usb_redir_stall : usb_redir_success;
    if (setup.In()) {
        // An answer longer than asked is cut. For example, an 18-byte device descriptor asked with
        // length 8 returns its first 8 bytes.
        if (reply.data.size() > setup.length) {
            reply.data.resize(setup.length);
        }
        answer.length = reply.stall ? 0 : static_cast<std::uint16_t>(reply.data.size());
        usbredirparser_send_control_packet(
            parser_, id, &answer, reply.stall ? nullptr : reply.data.data(), answer.length);
    } else {
        // For OUT, the length reports the bytes accepted, and no data goes back.
        answer.length = reply.stall ? 0 : static_cast<std::uint16_t>(length);
        usbredirparser_send_control_packet(parser_, id, &answer, nullptr, 0);
    }
    // The reply goes out through Advance's Flush, and the call also lets waiting bulk transfers
    // move.
    Advance(Now());
}

void RedirDevice::Bulk(std::uint64_t id, usb_redir_bulk_packet_header* header, std::uint8_t* data,
                       int length) {
    // Joins the two halves of the length. For example, length_high 1 and length 0x0010 give 65552.
    const std::uint32_t size = header->length | static_cast<std::uint32_t>(header->length_high)
                                                    << 16;
    if ((header->endpoint & 0x80) != 0) {
        // An IN transfer waits with the size it asked for.
        in_.push_back({id, header->endpoint, size});
    } else {
        // The OUT data is copied, because the parser's buffer is released just below.
        out_.push_back({id, header->endpoint, std::vector<std::uint8_t>(data, data + length), 0});
    }
    if (data != nullptr) {
        usbredirparser_free_packet_data(parser_, data);
    }
    // Whatever can complete at once completes here, so a transfer that fits the FIFO is answered
    // before the next packet is read.
    Advance(Now());
}

// The length carries the full transfer size for a finished OUT, the bytes taken for a cancelled
// OUT, or the data size for an IN. Only IN completions carry data.
void RedirDevice::CompleteBulk(std::uint64_t id, std::uint8_t endpoint, std::uint8_t status,
                               std::uint32_t length, std::vector<std::uint8_t> data) {
    usb_redir_bulk_packet_header header{};
    header.endpoint = endpoint;
    header.status = status;
    header.length = static_cast<std::uint16_t>(length & 0xFFFF);
    header.length_high = static_cast<std::uint16_t>(length >> 16);
    usbredirparser_send_bulk_packet(parser_, id, &header, data.empty() ? nullptr : data.data(),
                                    static_cast<int>(data.size()));
}

void RedirDevice::Cancel(std::uint64_t id) {
    // The id is searched for in both queues. For example, a 100-byte OUT transfer with 64 bytes
    // already taken reports 64.
    const auto out =
        std::find_if(out_.begin(), out_.end(), [id](const OutTransfer& t) { return t.id == id; });
    if (out != out_.end()) {
        // What the FIFO already took stays there and goes out, as on a chip.
        CompleteBulk(id, out->endpoint, usb_redir_cancelled, static_cast<std::uint32_t>(out->taken),
                     {});
        out_.erase(out);
    }
    const auto in =
        std::find_if(in_.begin(), in_.end(), [id](const InTransfer& t) { return t.id == id; });
    if (in != in_.end()) {
        // A cancelled IN transfer reports 0 bytes. Received bytes stay in the line for a later
        // transfer.
        CompleteBulk(id, in->endpoint, usb_redir_cancelled, 0, {});
        in_.erase(in);
    }
    Flush();
}

void RedirDevice::SetConfiguration(std::uint64_t id, std::uint8_t configuration) {
    // Any configuration value is accepted and echoed back. GetConfiguration reports it until
    // Disconnect sets it to 0.
    configuration_ = configuration;
    usb_redir_configuration_status_header status{usb_redir_success, configuration};
    usbredirparser_send_configuration_status(parser_, id, &status);
    Flush();
}

void RedirDevice::GetConfiguration(std::uint64_t id) {
    usb_redir_configuration_status_header status{usb_redir_success, configuration_};
    usbredirparser_send_configuration_status(parser_, id, &status);
    Flush();
}

void RedirDevice::SetAltSetting(std::uint64_t id, std::uint8_t interface, std::uint8_t alt) {
    // Alternate setting 0 is the only one for any interface. Any other stalls, and the status
    // always reports alt 0.
    usb_redir_alt_setting_status_header status{
        alt == 0 ? std::uint8_t{usb_redir_success} : std::uint8_t{usb_redir_stall}, interface, 0};
    usbredirparser_send_alt_setting_status(parser_, id, &status);
    Flush();
}

void RedirDevice::InterruptReceiving(std::uint64_t id, std::uint8_t endpoint) {
    // The interrupt endpoint is there for the drivers to poll; the chip never has news on it.
    usb_redir_interrupt_receiving_status_header status{usb_redir_success, endpoint};
    // Serves both the start and the stop of interrupt receiving.
    usbredirparser_send_interrupt_receiving_status(parser_, id, &status);
    Flush();
}

// Unlike Disconnect, this keeps the connection and any queued bulk transfers. Only the chip's
// registers and the line go back to power-up.
void RedirDevice::BusReset() {
    chip_->Reset();
    line_.Reset();
    log_.Write(Now(), name_, "reset");
}

void RedirDevice::Advance(std::int64_t now) {
    // Without a working connection, nothing moves and nothing can be answered.
    if (parser_ == nullptr || broken_) {
        return;
    }
    // The line advances first, so bytes whose shift time has ended leave and their FIFO room frees
    // up before OUT data is offered.
    line_.Advance(now);
    while (!out_.empty() && line_.Room() > 0) {
        OutTransfer& t = out_.front();
        // For example, with 16 bytes of room and a 40-byte transfer, 16 are taken and the loop
        // breaks. Later calls take the rest, and transfers keep their order.
        const std::size_t take = std::min(line_.Room(), t.data.size() - t.taken);
        line_.Push(t.data.data() + t.taken, take, now);
        t.taken += take;
        if (t.taken < t.data.size()) {
            break;
        }
        // An OUT transfer completes only once every byte is in the FIFO, which holds the host back
        // as NAKs would.
        CompleteBulk(t.id, t.endpoint, usb_redir_success, static_cast<std::uint32_t>(t.data.size()),
                     {});
        out_.pop_front();
    }
    // Each waiting IN transfer completes as soon as any received byte is due, with up to its asked
    // length. For example, asking 64 with 3 bytes due returns 3.
    while (!in_.empty() && line_.HasReceived(now)) {
        // Copied and popped before completing, so the queue is consistent whatever CompleteBulk
        // does.
        const InTransfer t = in_.front();
        in_.pop_front();
        std::vector<std::uint8_t> bytes = line_.TakeReceived(t.length, now);
        const auto size = static_cast<std::uint32_t>(bytes.size());
        CompleteBulk(t.id, t.endpoint, usb_redir_success, size, std::move(bytes));
    }
    Flush();
}

std::int64_t RedirDevice::NextDeadline() const {
    // Gives the earlier of the end of the byte on the wire and, only while an IN transfer waits,
    // the next received byte's time. Minus one means neither is pending.
    std::int64_t next = line_.NextDeadline();
    const std::int64_t received = in_.empty() ? -1 : line_.NextReceived();
    if (received >= 0 && (next < 0 || received < next)) {
        next = received;
    }
    return next;
}

}  // namespace rigusb
