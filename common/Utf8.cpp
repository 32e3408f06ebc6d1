// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Utf8.h"

namespace lirandol {

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

Utf8Char DecodeUtf8At(std::string_view text, std::size_t position) {
    const auto lead = static_cast<unsigned char>(text[position]);
    const Utf8Char asByte{lead, 1, lead < 0x80};
    if (lead < 0x80) {
        return asByte;
    }
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;  // below this the sequence is an overlong form
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1Fu;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0Fu;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return asByte;
    }
    if (text.size() - position < length) {
        return asByte;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[position + i]);
        if (!IsContinuation(next)) {
            return asByte;
        }
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return asByte;
    }
    return {codePoint, length, true};
}

Utf8Char LastUtf8Char(std::string_view text) {
    // A character is at most four bytes: its lead byte is the nearest byte back that is not a
    // continuation byte, and its sequence must end exactly at the end of the text.
    const std::size_t end = text.size();
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 &&
           IsContinuation(static_cast<unsigned char>(text[start]))) {
        --start;
    }
    const Utf8Char found = DecodeUtf8At(text, start);
    if (found.valid && start + found.length == end) {
        return found;
    }
    return DecodeUtf8At(text, end - 1);
}

void AppendUtf8(std::string& out, char32_t codePoint) {
    auto put = [&out](char32_t byte) { out.push_back(static_cast<char>(byte)); };
    if (codePoint < 0x80) {
        put(codePoint);
    } else if (codePoint < 0x800) {
        put(0xC0 | (codePoint >> 6));
        put(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        put(0xE0 | (codePoint >> 12));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    } else {
        put(0xF0 | (codePoint >> 18));
        put(0x80 | ((codePoint >> 12) & 0x3F));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    }
}

char32_t LowerCodePoint(char32_t c) {
    auto inRange = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
    // Ranges where capital and small letter alternate, capital on the even code point.
    auto pairedEven = [c]() { return (c % 2 == 0) ? c + 1 : c; };
    auto pairedOdd = [c]() { return (c % 2 == 1) ? c + 1 : c; };

    if (inRange(U'A', U'Z')) {
        return c + 0x20;
    }
    if (inRange(0xC0, 0xDE) && c != 0xD7) {  // Latin-1 capitals, not the multiplication sign
        return c + 0x20;
    }
    if (c == 0x130) {  // capital I with dot above
        return U'i';
    }
    if (inRange(0x100, 0x137) || inRange(0x14A, 0x177)) {
        return pairedEven();
    }
    if (inRange(0x139, 0x148) || inRange(0x179, 0x17E)) {
        return pairedOdd();
    }
    if (c == 0x178) {  // capital Y with diaeresis
        return 0xFF;
    }
    if (inRange(0x391, 0x3A9) && c != 0x3A2) {  // Greek capitals
        return c + 0x20;
    }
    if (inRange(0x400, 0x40F)) {  // Cyrillic capitals with marks: Ѐ..Џ
        return c + 0x50;
    }
    if (inRange(0x410, 0x42F)) {  // Cyrillic А..Я
        return c + 0x20;
    }
    if (inRange(0x460, 0x481) || inRange(0x48A, 0x4BF) || inRange(0x4D0, 0x52F)) {
        return pairedEven();
    }
    if (inRange(0x4C1, 0x4CE)) {
        return pairedOdd();
    }
    if (c == 0x4C0) {  // palochka
        return 0x4CF;
    }
    return c;
}

}  // namespace lirandol
