// SPDX-License-Identifier: GPL-3.0-or-later
// Draws a window from its shared description: the window's own properties, then one Qt widget
// per row of its control table, named as the row so that a form finds its fields by name.
#pragma once

#include <QLabel>
#include <QWidget>

#include "ui/FormLayout.h"

namespace lirandol {

// Caption, fixed client size, border, button-face background and window font (fitted to the
// texts of the table).
void ApplyWindowProperties(QWidget& form, const WindowLayout& layout, double scale);

// Creates the controls of `layout` as children of `form`, in the table's tab order.
void BuildControls(QWidget& form, const WindowLayout& layout, double scale);

// A label of `layout` sized to its text keeps its left and top and takes its text's width and line
// height. A text that would reach the control beside it, or the window's edge, is drawn in a
// smaller size of the label's font, so that it is shown whole and ends before that control.
void SizeLabelToText(QLabel& label, const WindowLayout& layout, double scale);

// Puts `window` centred over `area`.
void CentreOver(QWidget& window, const QRect& area);

}  // namespace lirandol
