// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/ConsoleText.h"

#include <cstddef>
#include <string_view>

#include "common/Utf8.h"

namespace lirandol::cli {

namespace {

constexpr char kEscape = '\x1b';
constexpr char16_t kReplacement = u'\xFFFD';

// The length a lead byte announces: 1 for ASCII and for bytes that lead nothing.
std::size_t AnnouncedLength(unsigned char lead) {
    // The lead byte's top bits give the length: 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx
    // gives 4; for example 0xD0, which leads Cyrillic letters, masks to 0xC0 and gives 2.
    // Continuation bytes and 0xF8 to 0xFF fall through to 1.
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    return 1;
}

// Whether the bytes from `position` to the end are the start of a character cut off by the end.
bool CutOffCharacter(std::string_view text, std::size_t position) {
    const std::size_t length = AnnouncedLength(static_cast<unsigned char>(text[position]));
    // If enough bytes remain for the announced length, nothing is held back, even a broken
    // character; DecodeUtf8At judges it then.
    if (text.size() - position >= length) {
        return false;
    }
    // A byte after the lead that is not 10xxxxxx means the character is already broken, so it is
    // shown now rather than kept waiting. A lone 0xD0 at the end is the cut-off case.
    for (std::size_t i = position + 1; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            return false;
        }
    }
    return true;
}

void AppendUtf16(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    // Code points above the BMP become a surrogate pair. For U+1F600: 0x1F600 - 0x10000 = 0xF600,
    // the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

struct Sequence {
    enum class State { Whole, CutOff, Malformed } state;
    // CutOff has length 0 because nothing is consumed; the caller stops at the escape.
    std::size_t length;  // Whole: the bytes it takes; Malformed: those to drop
    char final = 0;
    int parameter = -1;  // the first number, -1 when absent
};

// The control sequence (ESC [ parameters intermediates final) that starts at `position`.
Sequence ReadSequence(std::string_view text, std::size_t position) {
    std::size_t i = position + 1;
    // An escape as the last byte may still become a sequence, so it waits for more bytes.
    if (i == text.size()) {
        return {Sequence::State::CutOff, 0};
    }
    if (text[i] != '[') {
        // Only the escape byte is dropped; the byte after it is read again as ordinary text.
        return {Sequence::State::Malformed, 1};  // a lone escape: dropped
    }
    ++i;
    int parameter = -1;
    bool firstParameter = true;
    // Parameter bytes run from 0x30 to 0x3F. Only digits before the first ';' build `parameter`,
    // so "ESC[12;3A" gives 12. The cap of 9999 keeps a long digit run from overflowing int.
    for (; i < text.size() && text[i] >= 0x30 && text[i] <= 0x3F; ++i) {
        if (text[i] >= '0' && text[i] <= '9' && firstParameter) {
            parameter = (parameter < 0 ? 0 : parameter) * 10 + (text[i] - '0');
            if (parameter > 9999) {
                parameter = 9999;
            }
        } else if (text[i] == ';') {
            firstParameter = false;
        }
    }
    // Intermediate bytes (0x20 to 0x2F) are skipped; nothing is kept from them.
    for (; i < text.size() && text[i] >= 0x20 && text[i] <= 0x2F; ++i) {
    }
    if (i == text.size()) {
        return {Sequence::State::CutOff, 0};
    }
    if (text[i] < 0x40 || text[i] > 0x7E) {
        // The length runs from the escape up to, but not including, the byte that is not a final
        // byte.
        return {Sequence::State::Malformed, i - position};  // the byte after it is text again
    }
    // The length includes the final byte: "ESC[2K" is 4 bytes.
    return {Sequence::State::Whole, i + 1 - position, text[i], parameter};
}

}  // namespace

std::vector<ConsoleAction> TakeConsoleActions(std::string& pending) {
    std::vector<ConsoleAction> actions;
    const std::string_view text = pending;
    std::u16string run;
    // Text is gathered into one run and pushed as a single Text action just before each control
    // action and at the end, so text and controls keep their order.
    auto endRun = [&] {
        if (!run.empty()) {
            actions.push_back({ConsoleAction::Kind::Text, std::move(run), 0});
            run.clear();
        }
    };
    std::size_t position = 0;
    while (position < text.size()) {
        if (text[position] == kEscape) {
            const Sequence sequence = ReadSequence(text, position);
            if (sequence.state == Sequence::State::CutOff) {
                // The position stays on the escape, so the erase below leaves the whole partial
                // sequence in `pending`.
                break;
            }
            position += sequence.length;
            if (sequence.state == Sequence::State::Malformed) {
                continue;
            }
            // An absent parameter (-1) means 0, erase to the end of the line; "ESC[2K" gives
            // EraseLine 2. Parameters above 2 fall through and are dropped.
            if (sequence.final == 'K' && sequence.parameter <= 2) {
                endRun();
                actions.push_back({ConsoleAction::Kind::EraseLine,
                                   {},
                                   sequence.parameter < 0 ? 0 : sequence.parameter});
            } else if (sequence.final == 'A') {
                endRun();
                actions.push_back({ConsoleAction::Kind::CursorUp,
                                   {},
                                   sequence.parameter <= 0 ? 1 : sequence.parameter});
            }
            // Any whole sequence with another final byte is consumed and shows nothing.
            continue;
        }
        // A character whose last bytes have not come yet stays in `pending` for the next call.
        if (CutOffCharacter(text, position)) {
            break;
        }
        // An invalid sequence yields one U+FFFD for the bytes the decoder says to skip.
        const Utf8Char character = DecodeUtf8At(text, position);
        if (character.valid) {
            AppendUtf16(run, character.codePoint);
        } else {
            run.push_back(kReplacement);
        }
        position += character.length;
    }
    endRun();
    // What stays in `pending` is at most a cut-off character or control sequence at its end.
    pending.erase(0, position);
    return actions;
}

}  // namespace lirandol::cli
