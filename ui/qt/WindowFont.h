// SPDX-License-Identifier: GPL-3.0-or-later
// Fonts and scale of the Qt windows. The windows are laid out for Tahoma on a 96 pixels-per-inch
// screen; where Tahoma is missing a metric-compatible copy is used if one can be found, otherwise
// the system's sans-serif, and the size is lowered until every text fits its control.
#pragma once

#include <QFont>
#include <QString>

#include "ui/FormLayout.h"

namespace lirandol {

// "Tahoma" when the system has it or a metric-compatible copy could be loaded (Wine's, from the
// fonts-wine package); otherwise the system's general sans-serif family.
QString WindowFontFamily();

// Screen pixels per layout pixel: the primary screen's logical DPI over 96. Qt already scales by
// the screen's device pixel ratio; this covers what that leaves.
double DesignScale();

int Scaled(int designPixels, double scale);

// `fontHeight` is the character height (em size) in layout pixels.
QFont WindowFont(int fontHeight, double scale);

// The font, made smaller if need be, so that every text of `layout` drawn at `fontHeight` fits
// its control at `scale`.
QFont FitToControls(QFont font, const WindowLayout& layout, int fontHeight, double scale);

}  // namespace lirandol
