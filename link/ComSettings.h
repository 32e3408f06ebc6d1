// SPDX-License-Identifier: GPL-3.0-or-later
// Line settings and timeouts of a serial port object, as stored properties.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace lirandol {

enum class TBaudRate {
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br57600,
    br115200
};
enum class TByteSize { bs5, bs6, bs7, bs8 };
enum class TParity { paNone, paOdd, paEven, paMark, paSpace };
enum class TStopBits { sb1, sb1_5, sb2 };

// How line events reach the code: smThreadSync hands each one to the thread that owns the port
// object and waits until that thread has run it; the only method this system uses.
enum class TSyncMethod { smThreadSync, smWindowSync, smNone };

int BaudRateValue(TBaudRate rate);
int DataBits(TByteSize size);

// Read and write timeouts in milliseconds. A negative value stands for the largest unsigned
// 32-bit value (with ReadInterval so and both read totals 0, a read returns at once with what has
// arrived).
struct TComTimeouts {
    int ReadInterval = -1;
    int ReadTotalMultiplier = 0;
    int ReadTotalConstant = 0;
    int WriteTotalMultiplier = 100;
    int WriteTotalConstant = 1000;
};

constexpr std::uint32_t ToSystemTimeout(int value) {
    return value < 0 ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

// The timeouts as the system gets them.
struct SystemTimeouts {
    std::uint32_t readInterval;
    std::uint32_t readTotalMultiplier;
    std::uint32_t readTotalConstant;
    std::uint32_t writeTotalMultiplier;
    std::uint32_t writeTotalConstant;
};

constexpr SystemTimeouts ToSystemTimeouts(const TComTimeouts& t) {
    return {ToSystemTimeout(t.ReadInterval), ToSystemTimeout(t.ReadTotalMultiplier),
            ToSystemTimeout(t.ReadTotalConstant), ToSystemTimeout(t.WriteTotalMultiplier),
            ToSystemTimeout(t.WriteTotalConstant)};
}

// What a backend applies to the line at open: speed and framing; always binary, no hardware or
// XON/XOFF flow control, parity checked only when a parity is set, DTR and RTS held on.
struct LineSettings {
    int baudRate = 9600;
    int dataBits = 8;
    TParity parity = TParity::paNone;
    TStopBits stopBits = TStopBits::sb1;
};

// Bits one character takes on a line with these settings: a start bit, the data bits, a parity
// bit where there is parity, and the stop bits (one and a half counted as two, so that a wait for
// the line is never short).
int BitsPerCharacter(const LineSettings& settings);

// How long `bytes` characters take on a line with these settings, rounded up to the microsecond.
std::chrono::microseconds LineTime(const LineSettings& settings, std::size_t bytes);

// How long a write of `count` bytes may take in all (multiplier per byte plus constant), or none
// when the timeouts set no limit: both zero, or either at the largest value.
std::optional<std::chrono::milliseconds> WriteTotalTimeout(const SystemTimeouts& timeouts,
                                                           std::size_t count);

}  // namespace lirandol
