// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/VersionText.h"

namespace lirandol {

std::string VersionText(std::string_view program, std::string_view version) {
    std::string text(program);
    text += ' ';
    text += version;
    text +=
        "\nCopyright 2026 Lirandol maintainers\n"
        "Лицензия GPL-3.0-or-later: GNU GPL версии 3 или любой более поздней версии "
        "<https://www.gnu.org/licenses/gpl-3.0.html>.\n"
        "Это свободная программа: её можно изменять и распространять. Гарантий нет в той мере, в "
        "какой это допускает закон.";
    return text;
}

}  // namespace lirandol
