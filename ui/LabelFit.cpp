// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LabelFit.h"

#include <algorithm>

namespace lirandol {

int RoomToTheRight(const WindowLayout& window, const ControlLayout& label) {
    int limit = window.clientWidth;
    int clearance = 0;
    for (const ControlLayout& control : window.controls) {
        // Two controls share rows when their vertical spans overlap; edges that only touch do not
        // count.
        const bool sharesRows =
            control.top < label.top + label.height && label.top < control.top + control.height;
        // Only controls starting strictly right of the label's left edge count, each narrowing the
        // limit to the nearest. PortNameLabel (left 240) beside SpeedButton1 (left 395) gets
        // 395-2-240 = 153.
        if (&control != &label && sharesRows && control.left > label.left && control.left < limit) {
            limit = control.left;
            clearance = kLabelClearance;
        }
    }
    return std::max(0, limit - clearance - label.left);
}

int LargestFittingSize(int largest, int room, const std::function<int(int size)>& textWidthAt) {
    int size = std::max(1, largest);
    // Text width grows with the size, but not strictly (hinting): each size is measured.
    while (size > 1 && textWidthAt(size) > room) {
        --size;
    }
    return size;
}

}  // namespace lirandol
