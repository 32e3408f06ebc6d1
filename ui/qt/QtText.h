// SPDX-License-Identifier: GPL-3.0-or-later
// Our texts are UTF-8 std::string; Qt's are QString.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace lirandol {

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToStdString(const QString& text) {
    return text.toUtf8().toStdString();
}

}  // namespace lirandol
