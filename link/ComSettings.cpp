// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ComSettings.h"

namespace lirandol {

int BaudRateValue(TBaudRate rate) {
    switch (rate) {
        case TBaudRate::br110:
            return 110;
        case TBaudRate::br300:
            return 300;
        case TBaudRate::br600:
            return 600;
        case TBaudRate::br1200:
            return 1200;
        case TBaudRate::br2400:
            return 2400;
        case TBaudRate::br4800:
            return 4800;
        case TBaudRate::br9600:
            return 9600;
        case TBaudRate::br14400:
            return 14400;
        case TBaudRate::br19200:
            return 19200;
        case TBaudRate::br38400:
            return 38400;
        case TBaudRate::br57600:
            return 57600;
        case TBaudRate::br115200:
            return 115200;
    }
    // Reached only for a value outside the enumerators, since every case above returns; it gives
    // the default line speed.
    return 9600;
}

int DataBits(TByteSize size) {
    switch (size) {
        case TByteSize::bs5:
            return 5;
        case TByteSize::bs6:
            return 6;
        case TByteSize::bs7:
            return 7;
        case TByteSize::bs8:
            return 8;
    }
    // Reached only for a value outside the enumerators; falls back to eight data bits, matching
    // LineSettings' default.
    return 8;
}

int BitsPerCharacter(const LineSettings& settings) {
    // For 8N1 this is 1 + 8 + 0 + 1 = 10 bits; 7E2 gives 1 + 7 + 1 + 2 = 11.
    return 1 + settings.dataBits + (settings.parity == TParity::paNone ? 0 : 1) +
           (settings.stopBits == TStopBits::sb1 ? 1 : 2);
}

std::chrono::microseconds LineTime(const LineSettings& settings, std::size_t bytes) {
    // A zero or negative speed would divide by zero or give a negative time, so it yields no wait
    // at all.
    if (settings.baudRate <= 0) {
        return std::chrono::microseconds::zero();
    }
    // Example: one byte at 9600 baud with 8N1 is 10 bits, and (10,000,000 + 9599) / 9600 = 1042 µs
    // against an exact 1041.67.
    const std::int64_t bits = static_cast<std::int64_t>(bytes) * BitsPerCharacter(settings);
    // Rounded up to the next microsecond.
    return std::chrono::microseconds((bits * 1'000'000 + settings.baudRate - 1) /
                                     settings.baudRate);
}

std::optional<std::chrono::milliseconds> WriteTotalTimeout(const SystemTimeouts& timeouts,
                                                           std::size_t count) {
    const std::uint32_t multiplier = timeouts.writeTotalMultiplier;
    const std::uint32_t constant = timeouts.writeTotalConstant;
    // UINT32_MAX is what ToSystemTimeout makes of a negative setting, so either negative total
    // also means no limit.
    if ((multiplier == 0 && constant == 0) || multiplier == UINT32_MAX || constant == UINT32_MAX) {
        return std::nullopt;
    }
    // With the default multiplier 100 and constant 1000, a 5-byte write may take 100 × 5 + 1000 =
    // 1500 ms.
    return std::chrono::milliseconds(std::uint64_t{multiplier} * count + constant);
}

}  // namespace lirandol
