// SPDX-License-Identifier: GPL-3.0-or-later
#include "Chips.h"

#include <array>
#include <cmath>

namespace rigusb {

namespace {

// Low byte first, so 0x1234 appends 34 then 12, the order that USB descriptors and every request
// handler here use.
void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Low half first, so 9600 (0x00002580) appends 80 25 00 00.
void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    PutLe16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    PutLe16(out, static_cast<std::uint16_t>(value >> 16));
}

std::uint32_t Le32(const std::uint8_t* bytes) {
    // The top byte is widened before its shift, because a byte of 0x80 or more, promoted to int
    // and shifted by 24, would overflow a signed int. The caller must supply four readable bytes.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The index is the parity code used in line codings and in bits 4 to 7 of SET_LINE_CTL.
constexpr std::array<char, 5> kParities = {'N', 'O', 'E', 'M', 'S'};

// Codes outside 0 to 4 give '?'.
char Parity(int code) {
    return code >= 0 && code < 5 ? kParities[code] : '?';
}
// Any unknown letter, '?' included, encodes as 0, so it reads back as 'N'.
int ParityCode(char parity) {
    for (int i = 0; i < 5; ++i) {
        if (kParities[i] == parity) {
            return i;
        }
    }
    return 0;
}

// The 7-byte line coding that CDC ACM defines and the PL2303 uses too: rate, stop bits (0: 1,
// 1: 1.5, 2: 2), parity (N O E M S), data bits.
LineSettings FromLineCoding(const std::uint8_t* bytes, double baud) {
    LineSettings settings;
    settings.baud = baud;
    // Any stop byte other than 0 or 1 counts as two stop bits.
    settings.stopBits = bytes[4] == 0 ? 1 : bytes[4] == 1 ? 1.5 : 2;
    settings.parity = Parity(bytes[5]);
    settings.dataBits = bytes[6];
    return settings;
}

// Always seven bytes, the inverse of FromLineCoding: 9600 baud with 8N1 becomes 80 25 00 00 00 00
// 08. The rate is rounded to the nearest integer, and stop bits other than 1 or 1.5 encode as 2.
std::vector<std::uint8_t> ToLineCoding(const LineSettings& settings) {
    std::vector<std::uint8_t> bytes;
    PutLe32(bytes, static_cast<std::uint32_t>(std::lround(settings.baud)));
    bytes.push_back(settings.stopBits == 1 ? 0 : settings.stopBits == 1.5 ? 1 : 2);
    bytes.push_back(static_cast<std::uint8_t>(ParityCode(settings.parity)));
    bytes.push_back(static_cast<std::uint8_t>(settings.dataBits));
    return bytes;
}

// The fallback answer: an IN request gets as many zero bytes as its length asks for, and an OUT
// request gets no data.
Reply Zeros(const Setup& setup) {
    return {false, std::vector<std::uint8_t>(setup.In() ? setup.length : 0)};
}

constexpr std::uint8_t kBulk = 2;
constexpr std::uint8_t kInterrupt = 3;

// --- WCH CH340 (ch341) -----------------------------------------------------------------------

class Ch340 final : public ChipModel {
  public:
    // Reset runs in the constructor, so a new model holds the same registers as one that has just
    // been reset.
    Ch340() : ChipModel(Describe()) { Reset(); }

    static ChipDescription Describe() {
        ChipDescription d;
        d.deviceClass = 0xFF;
        d.vendor = 0x1A86;
        d.product = 0x7523;
        d.bcdDevice = 0x0264;
        d.productName = "USB Serial";  // no manufacturer string, no serial number
        d.maxPower = 49;
        d.interfaces = {{0, 0xFF, 0x01, 0x02, {}}};
        d.endpoints = {
            {0x82, kBulk, 32, 0, 0}, {0x02, kBulk, 32, 0, 0}, {0x81, kInterrupt, 8, 1, 0}};
        d.bulkIn = 0x82;
        d.bulkOut = 0x02;
        return d;
    }

    void Reset() override {
        registers_.fill(0);
        // Register 0x18 is what Apply reads as line control: 0xC3 gives 8 data bits, 1 stop bit
        // and no parity.
        registers_[0x18] = 0xC3;  // receive and transmit on, 8 data bits
    }

    Reply Request(const Setup& s, const std::uint8_t*, int, SerialLine& line) override {
        switch (s.request) {
            case 0x5F:  // version
                return {false, {0x31, 0x00}};
            case 0xA1:  // serial init
                return {};
            case 0x9A: {  // write two registers: value names them, index holds their bytes
                // For example, value 0x1312 with index 0xF307 stores 0x07 at 0x12 and 0xF3 at
                // 0x13. Every write runs Apply, so the line settings always follow the registers.
                registers_[s.value & 0xFF] = static_cast<std::uint8_t>(s.index & 0xFF);
                registers_[s.value >> 8] = static_cast<std::uint8_t>(s.index >> 8);
                Apply(line);
                return {};
            }
            case 0x95:  // read two registers
                // This pair is answered before the generic register read, whatever registers 0x06
                // and 0x07 hold.
                if (s.value == 0x0706) {
                    // Modem inputs, active low: none asserted.
                    return {false, {0xFF, 0xEE}};
                }
                // Any other pair echoes what 0x9A stored, with the register named by the low byte
                // first.
                return {false, {registers_[s.value & 0xFF], registers_[s.value >> 8]}};
            case 0xA4:  // modem control: the outputs' bits, inverted
                // A clear bit asserts a line: bit 0x20 clear sets the first line (DTR, as SET_MHS
                // passes it) and bit 0x40 clear sets the second (RTS), so value 0 turns both on.
                line.SetModemLines((s.value & 0x20) == 0, (s.value & 0x40) == 0);
                return {};
            default:
                return Zeros(s);
        }
    }

  private:
    void Apply(SerialLine& line) {
        // The rate is 48 MHz / (2^(12 − 3·ps − fact) · (256 − reg 0x13)). Prescaler 0x07 gives ps
        // 3 and fact 1, so the power is 2^2 = 4; with reg 0x13 at 0xF3 the divisor is 13, and 48e6
        // / 52 ≈ 923077.
        const int prescaler = registers_[0x12];
        const int divisor = 0x100 - registers_[0x13];
        const int ps = prescaler & 0x03;
        const int fact = (prescaler >> 2) & 1;
        const int lcr = registers_[0x18];
        LineSettings settings = line.Settings();
        // When reg 0x13 is zero the rate is left at the line's current value, which is why the
        // settings start from line.Settings().
        if (divisor > 0 && registers_[0x13] != 0) {
            settings.baud = 48e6 / ((1 << (12 - 3 * ps - fact)) * static_cast<double>(divisor));
        }
        // In lcr, bits 0 and 1 select 5 to 8 data bits, bit 2 selects two stop bits, bit 3 enables
        // parity, bit 5 picks mark/space over odd/even, and bit 4 picks within that pair.
        settings.dataBits = 5 + (lcr & 0x03);
        settings.stopBits = (lcr & 0x04) != 0 ? 2 : 1;
        if ((lcr & 0x08) == 0) {
            settings.parity = 'N';
        } else if ((lcr & 0x20) != 0) {
            settings.parity = (lcr & 0x10) != 0 ? 'S' : 'M';
        } else {
            settings.parity = (lcr & 0x10) != 0 ? 'E' : 'O';
        }
        line.SetSettings(settings);
    }

    // With 256 entries, any byte taken from value indexes inside the array.
    std::array<std::uint8_t, 256> registers_{};
};

// --- Prolific PL2303HX (pl2303) --------------------------------------------------------------

class Pl2303 final : public ChipModel {
  public:
    // There is no Reset here: this model keeps no state of its own, and its line settings live in
    // the SerialLine.
    Pl2303() : ChipModel(Describe()) {}

    static ChipDescription Describe() {
        ChipDescription d;
        d.vendor = 0x067B;
        d.product = 0x2303;
        d.bcdDevice = 0x0300;  // with USB 1.1 and a 64-byte control endpoint: the HX
        d.manufacturer = "Prolific Technology Inc.";
        d.productName = "USB-Serial Controller";
        d.interfaces = {{0, 0xFF, 0x00, 0x00, {}}};
        d.endpoints = {
            {0x81, kInterrupt, 10, 1, 0}, {0x02, kBulk, 64, 0, 0}, {0x83, kBulk, 64, 0, 0}};
        d.bulkIn = 0x83;
        d.bulkOut = 0x02;
        return d;
    }

    Reply Request(const Setup& s, const std::uint8_t* data, int length, SerialLine& line) override {
        // In bmRequestType, bits 5 and 6 equal to 0x40 mark a vendor request, which keeps vendor
        // request 0x01 apart from the class requests 0x20 to 0x22.
        const bool vendor = (s.requestType & 0x60) == 0x40;
        if (vendor && s.request == 0x01) {
            // Register read (one byte) or write: the init sequence and the pipe resets.
            return s.In() ? Reply{false, {0x00}} : Reply{};
        }
        switch (s.request) {
            case 0x20:  // set line request
                // Data shorter than seven bytes leaves the settings unchanged.
                if (length >= 7) {
                    line.SetSettings(FromLineCoding(data, Baud(data)));
                }
                return {};
            case 0x21:  // get line request
                return {false, ToLineCoding(line.Settings())};
            case 0x22:  // set control lines
                // Bit 0 is DTR and bit 1 is RTS, both active high.
                line.SetModemLines((s.value & 0x01) != 0, (s.value & 0x02) != 0);
                return {};
            default:
                return Zeros(s);
        }
    }

  private:
    // The rate as the driver writes it: the rate itself, or with bit 31 set a mantissa and a
    // power of four dividing 12 MHz x 32.
    static double Baud(const std::uint8_t* bytes) {
        // With bit 31 clear the rate is a plain little-endian integer: 80 25 00 00 gives 9600.
        if ((bytes[3] & 0x80) == 0) {
            return Le32(bytes);
        }
        // Bytes 0C 06 00 80 give mantissa 12 and exponent 3, so 384e6 / 12 / 64 = 500000. A zero
        // mantissa yields 0 instead of a division by zero.
        const int mantissa = bytes[0] | (bytes[1] & 0x01) << 8;
        const int exponent = bytes[1] >> 1;
        return mantissa == 0 ? 0 : 384e6 / mantissa / std::pow(4.0, exponent);
    }
};

// --- Silicon Labs CP2102 (cp210x) ------------------------------------------------------------

class Cp2102 final : public ChipModel {
  public:
    // Reset in the constructor means GET_FLOW and GET_CHARS return 16 and 6 zero bytes before any
    // SET request.
    Cp2102() : ChipModel(Describe()) { Reset(); }

    static ChipDescription Describe() {
        ChipDescription d;
        d.vendor = 0x10C4;
        d.product = 0xEA60;
        d.bcdDevice = 0x0100;
        d.manufacturer = "Silicon Labs";
        d.productName = "CP2102 USB to UART Bridge Controller";
        d.serialNumber = "0001";
        d.interfaces = {{0, 0xFF, 0x00, 0x00, {}}};
        d.endpoints = {{0x81, kBulk, 64, 0, 0}, {0x01, kBulk, 64, 0, 0}};
        d.bulkIn = 0x81;
        d.bulkOut = 0x01;
        return d;
    }

    void Reset() override {
        enabled_ = false;
        flow_.assign(16, 0);
        chars_.assign(6, 0);
    }

    Reply Request(const Setup& s, const std::uint8_t* data, int length, SerialLine& line) override {
        switch (s.request) {
            case 0x00:  // IFC_ENABLE
                enabled_ = s.value != 0;
                return {};
            case 0x01:  // SET_BAUDDIV
                if (s.value != 0) {
                    LineSettings settings = line.Settings();
                    // The rate is 3686400 divided by the value, so 384 gives 9600; a zero value is
                    // ignored.
                    settings.baud = 3686400.0 / s.value;
                    line.SetSettings(settings);
                }
                return {};
            case 0x02:  // GET_BAUDDIV
                // The quotient is truncated toward zero.
                return {false, Le16(static_cast<std::uint16_t>(3686400.0 / line.Settings().baud))};
            case 0x1E:  // SET_BAUDRATE
                if (length >= 4) {
                    LineSettings settings = line.Settings();
                    // Data shorter than four bytes leaves the rate unchanged.
                    settings.baud = Le32(data);
                    line.SetSettings(settings);
                }
                return {};
            case 0x1D: {  // GET_BAUDRATE
                std::vector<std::uint8_t> bytes;
                PutLe32(bytes, static_cast<std::uint32_t>(std::lround(line.Settings().baud)));
                return {false, bytes};
            }
            case 0x03: {  // SET_LINE_CTL: stop bits, parity, data bits
                LineSettings settings = line.Settings();
                // Value 0x0800 gives stop code 0 (one stop bit), parity code 0 ('N') and 8 data
                // bits.
                const int stop = s.value & 0x0F;
                settings.stopBits = stop == 0 ? 1 : stop == 1 ? 1.5 : 2;
                settings.parity = Parity((s.value >> 4) & 0x0F);
                settings.dataBits = s.value >> 8;
                line.SetSettings(settings);
                return {};
            }
            case 0x04: {  // GET_LINE_CTL
                const LineSettings& settings = line.Settings();
                // Packs the reverse of SET_LINE_CTL, so 8N1 reads back as 0x0800.
                const int stop = settings.stopBits == 1 ? 0 : settings.stopBits == 1.5 ? 1 : 2;
                return {false,
                        Le16(static_cast<std::uint16_t>(stop | ParityCode(settings.parity) << 4 |
                                                        settings.dataBits << 8))};
            }
            case 0x07: {  // SET_MHS: the lines whose write-enable bit is set
                bool dtr = line.Dtr();
                bool rts = line.Rts();
                // Write-enable bits 8 and 9 gate bits 0 and 1: 0x0101 turns DTR on and leaves RTS
                // as it is, while 0x0200 turns RTS off.
                if ((s.value & 0x0100) != 0) {
                    dtr = (s.value & 0x0001) != 0;
                }
                if ((s.value & 0x0200) != 0) {
                    rts = (s.value & 0x0002) != 0;
                }
                line.SetModemLines(dtr, rts);
                return {};
            }
            case 0x08:  // GET_MDMSTS: the outputs as set, no input asserted
                return {
                    false,
                    {static_cast<std::uint8_t>((line.Dtr() ? 0x01 : 0) | (line.Rts() ? 0x02 : 0))}};
            case 0x10: {  // GET_COMM_STATUS: errors, hold reasons, in queue, out queue, three flags
                std::vector<std::uint8_t> bytes;
                // The reply is 4 × 4 + 3 = 19 bytes, and only the fourth word is nonzero; it
                // carries line.Pending().
                PutLe32(bytes, 0);
                PutLe32(bytes, 0);
                PutLe32(bytes, 0);
                PutLe32(bytes, static_cast<std::uint32_t>(line.Pending()));
                bytes.insert(bytes.end(), {0, 0, 0});
                return {false, bytes};
            }
            case 0x12:  // PURGE: transmit bits 0 and 2, receive bits 1 and 3
                // Value 0x0F purges both directions.
                if ((s.value & 0x05) != 0) {
                    line.PurgeTransmit();
                }
                if ((s.value & 0x0A) != 0) {
                    line.PurgeReceive();
                }
                return {};
            case 0x13:  // SET_FLOW
                // The data is kept verbatim at any length and returned unchanged by GET_FLOW; a
                // length of 0 empties it.
                flow_.assign(data, data + length);
                return {};
            case 0x14:  // GET_FLOW
                return {false, flow_};
            case 0x19:  // SET_CHARS
                chars_.assign(data, data + length);
                return {};
            case 0x0E:  // GET_CHARS
                return {false, chars_};
            case 0xFF:  // vendor specific: the part number, a CP2102
                // Only an IN request with value 0x370B gets the one-byte answer; anything else
                // falls back to Zeros.
                if (s.In() && s.value == 0x370B) {
                    return {false, {0x02}};
                }
                return Zeros(s);
            default:
                return Zeros(s);
        }
    }

  private:
    static std::vector<std::uint8_t> Le16(std::uint16_t value) {
        std::vector<std::uint8_t> bytes;
        PutLe16(bytes, value);
        return bytes;
    }

    bool enabled_ = false;
    std::vector<std::uint8_t> flow_;
    std::vector<std::uint8_t> chars_;
};

// --- A CDC ACM device (cdc_acm): a microcontroller's virtual COM port bridged to a UART -------

class CdcAcm final : public ChipModel {
  public:
    CdcAcm() : ChipModel(Describe()) {}

    static ChipDescription Describe() {
        ChipDescription d;
        d.bcdUsb = 0x0200;
        d.deviceClass = 0x02;
        d.vendor = 0x0483;
        d.product = 0x5740;
        d.bcdDevice = 0x0200;
        d.manufacturer = "STMicroelectronics";
        d.productName = "STM32 Virtual ComPort";
        d.serialNumber = "00000000001A";
        // Header, call management (data on interface 1), ACM (line coding and serial state),
        // union (control 0, data 1).
        d.interfaces = {{0,
                         0x02,
                         0x02,
                         0x01,
                         {0x05, 0x24, 0x00, 0x10, 0x01, 0x05, 0x24, 0x01, 0x00, 0x01, 0x04, 0x24,
                          0x02, 0x02, 0x05, 0x24, 0x06, 0x00, 0x01}},
                        {1, 0x0A, 0x00, 0x00, {}}};
        d.endpoints = {
            {0x82, kInterrupt, 8, 16, 0}, {0x01, kBulk, 64, 0, 1}, {0x81, kBulk, 64, 0, 1}};
        d.bulkIn = 0x81;
        d.bulkOut = 0x01;
        return d;
    }

    // Unknown requests here return true in the reply's first field, where the other models fall
    // back to Zeros.
    Reply Request(const Setup& s, const std::uint8_t* data, int length, SerialLine& line) override {
        switch (s.request) {
            case 0x20:  // SET_LINE_CODING
                if (length >= 7) {
                    // The rate is always a plain little-endian integer here, with none of the
                    // bit-31 form decoded by Pl2303::Baud.
                    line.SetSettings(FromLineCoding(data, Le32(data)));
                }
                return {};
            case 0x21:  // GET_LINE_CODING
                return {false, ToLineCoding(line.Settings())};
            case 0x22:  // SET_CONTROL_LINE_STATE
                line.SetModemLines((s.value & 0x01) != 0, (s.value & 0x02) != 0);
                return {};
            case 0x23:  // SEND_BREAK
                return {};
            default:
                return {true, {}};
        }
    }
};

std::vector<std::uint8_t> Utf16String(const std::string& text) {
    // Starts with the total length and descriptor type 0x03. Each char becomes one 16-bit unit
    // with the char as its low byte, so "AB" gives 06 03 41 00 42 00.
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(2 + 2 * text.size()), 0x03};
    for (const char c : text) {
        PutLe16(bytes, static_cast<std::uint8_t>(c));
    }
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> ChipDescription::DeviceDescriptor() const {
    // The descriptor is 18 bytes: length, type 0x01, USB version, class triple, a 64-byte control
    // packet size, the IDs and version, three string indexes and the configuration count.
    std::vector<std::uint8_t> d{18, 0x01};
    PutLe16(d, bcdUsb);
    d.insert(d.end(), {deviceClass, deviceSubclass, deviceProtocol, 64});
    PutLe16(d, vendor);
    PutLe16(d, product);
    PutLe16(d, bcdDevice);
    // The string indexes are fixed at 1, 2 and 3 to match StringDescriptor, with 0 marking a
    // string that is absent.
    d.push_back(manufacturer.empty() ? 0 : 1);
    d.push_back(productName.empty() ? 0 : 2);
    d.push_back(serialNumber.empty() ? 0 : 3);
    d.push_back(1);
    return d;
}

std::vector<std::uint8_t> ChipDescription::ConfigurationDescriptor() const {
    std::vector<std::uint8_t> body;
    // For each interface the code writes its descriptor, its class-specific bytes and then its
    // endpoints, counting those endpoints first by their interface number.
    for (const Interface& interface : interfaces) {
        std::uint8_t count = 0;
        for (const Endpoint& endpoint : endpoints) {
            count += endpoint.interface == interface.number ? 1 : 0;
        }
        body.insert(body.end(), {9, 0x04, interface.number, 0, count, interface.cls,
                                 interface.subclass, interface.protocol, 0});
        body.insert(body.end(), interface.classSpecific.begin(), interface.classSpecific.end());
        for (const Endpoint& endpoint : endpoints) {
            if (endpoint.interface == interface.number) {
                body.insert(body.end(), {7, 0x05, endpoint.address, endpoint.type});
                PutLe16(body, endpoint.maxPacket);
                body.push_back(endpoint.interval);
            }
        }
    }
    std::vector<std::uint8_t> d{9, 0x02};
    // The total length includes the 9-byte header: one interface with three endpoints and no class
    // bytes gives 9 + 9 + 3 × 7 = 39.
    PutLe16(d, static_cast<std::uint16_t>(9 + body.size()));
    // The bytes are the interface count, configuration value 1, no string, attributes 0x80, and
    // maxPower in the 2 mA units USB defines, so 49 means 98 mA.
    d.insert(d.end(), {static_cast<std::uint8_t>(interfaces.size()), 1, 0, 0x80, maxPower});
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

std::vector<std::uint8_t> ChipDescription::StringDescriptor(std::uint8_t index) const {
    switch (index) {
        case 0:
            // Index 0 is the language list, holding the single language ID 0x0409.
            return {4, 0x03, 0x09, 0x04};  // English (United States)
        case 1:
            // An absent string, like any index above 3, gives an empty vector.
            return manufacturer.empty() ? std::vector<std::uint8_t>{} : Utf16String(manufacturer);
        case 2:
            return productName.empty() ? std::vector<std::uint8_t>{} : Utf16String(productName);
        case 3:
            return serialNumber.empty() ? std::vector<std::uint8_t>{} : Utf16String(serialNumber);
        default:
            return {};
    }
}

// Each call builds a new model in its reset state; an unknown kind gives nullptr, which the caller
// must check.
std::unique_ptr<ChipModel> MakeChip(const std::string& kind) {
    if (kind == "ch341") {
        return std::make_unique<Ch340>();
    }
    if (kind == "pl2303") {
        return std::make_unique<Pl2303>();
    }
    if (kind == "cp210x") {
        return std::make_unique<Cp2102>();
    }
    if (kind == "cdc_acm") {
        return std::make_unique<CdcAcm>();
    }
    return nullptr;
}

}  // namespace rigusb
