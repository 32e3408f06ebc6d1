// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual acceptor's frame parser over any byte stream, fed in any pieces, against a plain
// reference of its rule: at each position, five bytes that make a memory write or a block end are
// a frame, and otherwise the first byte is dropped. However the stream is cut, the parser finds
// the same frames, drops the same number of bytes, and holds back only what could still begin a
// frame.
//
// Input: a byte n (taken modulo 16), then n piece lengths (each 1 to 8, used in turn), then the
// stream.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "sim/FrameParser.h"

namespace {

using lirandol::DeviceFrame;

bool PlainFrame(const std::uint8_t* b) {
    const bool memoryWrite =
        b[0] == 0x82 && b[2] == 0x55 && b[4] == ((b[0] + b[1] + b[2] + b[3]) & 0xFF);
    const bool blockEnd =
        b[0] == 0x89 && b[1] == 0x01 && b[2] == 0x02 && b[3] == 0x03 && b[4] == 0x8F;
    return memoryWrite || blockEnd;
}

struct Parsed {
    std::vector<DeviceFrame> frames;
    std::size_t skipped = 0;
    std::size_t held = 0;
};

Parsed Reference(std::span<const std::uint8_t> stream) {
    Parsed parsed;
    std::size_t i = 0;
    while (stream.size() - i >= 5) {
        if (PlainFrame(stream.data() + i)) {
            DeviceFrame frame;
            std::copy_n(stream.data() + i, 5, frame.bytes.begin());
            parsed.frames.push_back(frame);
            i += 5;
        } else {
            ++parsed.skipped;
            ++i;
        }
    }
    parsed.held = stream.size() - i;
    return parsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::size_t pieceCount = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::span<const std::uint8_t> pieces(data + 1, pieceCount);
    const std::span<const std::uint8_t> stream(data + 1 + pieceCount, size - 1 - pieceCount);

    lirandol::FrameParser parser;
    Parsed fed;
    std::size_t at = 0;
    for (std::size_t n = 0; at < stream.size(); ++n) {
        const std::size_t length =
            pieces.empty() ? stream.size() : pieces[n % pieces.size()] % 8 + 1;
        const std::size_t take = std::min(length, stream.size() - at);
        const lirandol::ParsedBytes result = parser.Feed(stream.subspan(at, take));
        fed.frames.insert(fed.frames.end(), result.frames.begin(), result.frames.end());
        fed.skipped += result.skipped;
        at += take;
    }
    fed.held = parser.Held();

    const Parsed expected = Reference(stream);
    if (fed.frames != expected.frames || fed.skipped != expected.skipped ||
        fed.held != expected.held || fed.held >= 5) {
        std::abort();
    }
    for (const DeviceFrame& frame : fed.frames) {
        if (!lirandol::IsMemoryWrite(frame) && !lirandol::IsBlockEnd(frame)) {
            std::abort();
        }
    }
    return 0;
}
