// SPDX-License-Identifier: GPL-3.0-or-later
// Lets GoogleTest print Qt's strings readably in failure messages.
#pragma once

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
