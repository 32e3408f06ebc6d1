// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <string_view>

#include "ui/LabelFit.h"
#include "ui/MainFormLayout.h"

namespace lirandol {
namespace {

// A control of kMainFormLayout, by name, and the room expected to its right.
struct RoomCase {
    std::string_view control;
    int room;
};

// Room runs from the control's own left edge to the left edge of the nearest control beside it,
// less kLabelClearance. Where nothing is beside it, room runs to the window's width with no
// clearance: Label1 at left 8 in the 434-wide window gets 426.
TEST(RoomToTheRight, EndsShortOfTheControlBesideOrAtTheWindowsEdge) {
    const RoomCase cases[] = {
        {"PortNameLabel", 395 - kLabelClearance - 240},  // the "?" button beside it
        {"Label1", 434 - 8},                             // nothing beside it
        {"FindPortButton", 240 - kLabelClearance - 8},   // the port label beside it
        {"ExitButton", 434 - 240},                       // nothing to its right
        {"SpeedButton1", 434 - 395},
    };
    for (const RoomCase& c : cases) {
        const ControlLayout* control = FindControl(kMainFormLayout, c.control);
        ASSERT_NE(control, nullptr) << c.control;
        EXPECT_EQ(RoomToTheRight(kMainFormLayout, *control), c.room) << c.control;
    }
}

// The fields after the kind are left, top, width and height, so Label covers rows 50 to 69.
// "Above" covers rows 20 to 49 and "Below" starts at row 70, so neither limits it. "Far" at 150
// and "Near" at 120 each share a row, and the nearer one wins. "Left" lies left of the label and
// is passed over.
TEST(RoomToTheRight, OnlyAControlThatSharesSomeRowsLimitsIt) {
    constexpr ControlLayout kControls[] = {
        {"Label", ControlKind::Label, 10, 50, 13, 20, "?", {}, 27, kSizedToText},
        {"Above", ControlKind::PushButton, 60, 20, 20, 30, "", 0, 27, kNoFlags},  // ends at row 50
        {"Below", ControlKind::PushButton, 70, 70, 20, 30, "", 1, 27,
         kNoFlags},                                                              // starts at row 70
        {"Far", ControlKind::PushButton, 150, 69, 20, 30, "", 2, 27, kNoFlags},  // shares row 69
        {"Near", ControlKind::PushButton, 120, 40, 20, 11, "", 3, 27, kNoFlags},  // shares row 50
        {"Left", ControlKind::PushButton, 0, 50, 10, 20, "", 4, 27, kNoFlags},    // to its left
    };
    const WindowLayout window{"", 200, 100, true, "Tahoma", 27, kControls};
    EXPECT_EQ(RoomToTheRight(window, kControls[0]), 120 - kLabelClearance - 10);
    // Without "Near" (only the first four controls), "Far" at 150 sets the room. With the label
    // alone, the window's width of 200 sets it, with no clearance taken off.
    const WindowLayout withoutNear{"", 200, 100, true, "Tahoma", 27, std::span(kControls).first(4)};
    EXPECT_EQ(RoomToTheRight(withoutNear, kControls[0]), 150 - kLabelClearance - 10);
    const WindowLayout alone{"", 200, 100, true, "Tahoma", 27, std::span(kControls).first(1)};
    EXPECT_EQ(RoomToTheRight(alone, kControls[0]), 200 - 10);
}

struct SizeCase {
    const char* what;
    int largest;
    int room;
    std::map<int, int> widths;  // size -> text width; sizes not listed are 10 x size
    int chosen;
};

// By default a size measures 10 per point, so room 270 fits size 27 exactly. Room 269 gives 26
// (260 columns), and room 153 gives 15 (150, while 16 would need 160). In the hinting case no size
// from 27 down to 20 fits, 20 measuring 201, so 19 is chosen. When nothing fits, or the largest
// size asked is below 1, the answer is 1.
TEST(LargestFittingSize, TakesTheLargestSizeWhoseTextFitsTheRoom) {
    const SizeCase cases[] = {
        {"fits at the size asked for", 27, 270, {}, 27},
        {"fits with room to spare", 27, 1000, {}, 27},
        {"one pixel too wide", 27, 269, {}, 26},
        {"much too wide", 27, 153, {}, 15},
        {"hinting: a smaller size may measure wider", 27, 200, {{20, 201}, {19, 190}}, 19},
        {"never fits: the smallest size", 27, 5, {}, 1},
        {"no room at all", 27, 0, {}, 1},
        {"a size below 1 is asked for as 1", 0, 100, {}, 1},
    };
    for (const SizeCase& c : cases) {
        // The measure looks the size up in `widths` and falls back to 10 × size.
        const int chosen = LargestFittingSize(c.largest, c.room, [&](int size) {
            const auto listed = c.widths.find(size);
            return listed != c.widths.end() ? listed->second : 10 * size;
        });
        EXPECT_EQ(chosen, c.chosen) << c.what;
    }
}

}  // namespace
}  // namespace lirandol
