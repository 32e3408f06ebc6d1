// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/linux/LineTermios.h"

namespace lirandol {

namespace {

// Framing bits of c_cflag this builder sets or clears.
constexpr tcflag_t kFramingFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
// Input processing that would change or drop bytes, or add flow control.
constexpr tcflag_t kInputProcessing = IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR | PARMRK;

struct SpeedEntry {
    int baudRate;
    speed_t constant;
};
// 14400 and other rates termios has no constant for are not offered.
constexpr SpeedEntry kSpeeds[] = {
    {110, B110},     {300, B300},     {600, B600},       {1200, B1200},
    {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200},
};

std::optional<speed_t> SpeedConstant(int baudRate) {
    for (const SpeedEntry& entry : kSpeeds) {
        if (entry.baudRate == baudRate) {
            return entry.constant;
        }
    }
    return std::nullopt;
}

std::optional<tcflag_t> CharSizeFlag(int dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        case 8:
            return CS8;
        default:
            return std::nullopt;
    }
}

tcflag_t ParityFlags(TParity parity) {
    switch (parity) {
        case TParity::paNone:
            return 0;
        case TParity::paOdd:
            return PARENB | PARODD;
        case TParity::paEven:
            return PARENB;
        case TParity::paMark:
            return PARENB | CMSPAR | PARODD;
        case TParity::paSpace:
            return PARENB | CMSPAR;
    }
    return 0;
}

}  // namespace

std::optional<termios> BuildLineTermios(const termios& current, const LineSettings& settings) {
    const std::optional<speed_t> speed = SpeedConstant(settings.baudRate);
    const std::optional<tcflag_t> charSize = CharSizeFlag(settings.dataBits);
    const bool stopBitsFit = settings.stopBits != TStopBits::sb1_5 || settings.dataBits == 5;
    if (!speed || !charSize || !stopBitsFit) {
        return std::nullopt;
    }
    termios tio = current;
    cfmakeraw(&tio);
    tio.c_iflag &= ~kInputProcessing;
    tio.c_cflag &= ~kFramingFlags;
    // CLOCAL: no modem control lines decide whether the port works; HUPCL: DTR and RTS drop when
    // the port is finally closed, also if this process ends without closing it.
    tio.c_cflag |= CLOCAL | CREAD | HUPCL | *charSize | ParityFlags(settings.parity);
    if (settings.parity != TParity::paNone) {
        tio.c_iflag |= INPCK;
    }
    if (settings.stopBits != TStopBits::sb1) {
        // Two stop bits; with five data bits a UART sends one and a half for the same flag.
        tio.c_cflag |= CSTOPB;
    }
    // One byte satisfies a read, and with O_NONBLOCK an empty queue answers EAGAIN: a read that
    // returns 0 therefore always means the device has hung up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, *speed);
    cfsetospeed(&tio, *speed);
    return tio;
}

}  // namespace lirandol
