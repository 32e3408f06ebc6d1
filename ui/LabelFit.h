// SPDX-License-Identifier: GPL-3.0-or-later
// How a label that grows to the right with its text is kept clear of the control beside it: the
// room it has, and the largest size of its font at which its text fits that room. The text is
// made smaller rather than cut, so a long port name is shown whole. Both desktop front ends use
// this with their own text measure.
#pragma once

#include <functional>

#include "ui/FormLayout.h"

namespace lirandol {

// Design pixels left free between a label's text and the control to its right, so that the two
// never touch.
inline constexpr int kLabelClearance = 2;

// The width, in design pixels, that `label` may take from its left edge: up to kLabelClearance
// short of the nearest control that starts to its right and shares some of its rows, or up to the
// window's right edge when none does.
int RoomToTheRight(const WindowLayout& window, const ControlLayout& label);

// The largest font size from `largest` down to 1 at which `textWidthAt(size)` is at most `room`;
// 1 when even that is too wide. Sizes and widths are in whatever unit the caller measures in.
int LargestFittingSize(int largest, int room, const std::function<int(int size)>& textWidthAt);

}  // namespace lirandol
