// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ErrorBox.h"

#include "common/Utf8.h"

namespace lirandol {

// A message ending in '!' (U+0021), ')' (U+0029), ',' or '.' keeps its end as it is; one ending in
// '?' (U+003F), a digit or any letter gets a full stop.
std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    if (!message.empty() && LastUtf8Char(message).codePoint > U'.') {
        text += '.';
    }
    return text;
}

std::string ApplicationTitle(std::string_view executablePath) {
    std::string_view name = executablePath;
    if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    if (const auto dot = name.find('.'); dot != std::string_view::npos) {
        name = name.substr(0, dot);
    }
    std::string title;
    for (std::size_t position = 0; position < name.size();) {
        const Utf8Char c = DecodeUtf8At(name, position);
        // The first character is copied as it stands, and so is each byte sequence that does not
        // decode, so a bad byte is carried over rather than replaced.
        if (position == 0 || !c.valid) {
            title.append(name.substr(position, c.length));
        } else {
            AppendUtf8(title, LowerCodePoint(c.codePoint));
        }
        position += c.length;
    }
    return title;
}

}  // namespace lirandol
