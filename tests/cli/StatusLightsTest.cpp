// SPDX-License-Identifier: GPL-3.0-or-later
// The station's status lights: what each event shows and for how long, and the LEDs of a fake
// LED class tree driven by them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/lights/LightPlan.h"
#include "cli/lights/StatusLights.h"
#include "tests/support/TestFolder.h"

namespace lirandol::cli {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Kind = StationEvent::Kind;

// The third member is value-initialised, and alarm is set apart so callers may omit it, which
// leaves it false.
StationEvent Event(Kind kind, const std::string& port, bool alarm = false) {
    StationEvent event{kind, port, {}};
    event.alarm = alarm;
    return event;
}

// One expected sample: the levels both lights must show at that offset from the start.
struct Moment {
    int ms;  // after the start
    LightLevels levels;
};

// Events must be listed in time order, and moments too, because the replay below walks both lists
// once.
struct PlanCase {
    const char* what;
    std::vector<std::pair<int, StationEvent>> events;  // at ms after the start
    std::vector<Moment> moments;
};

// Worked example for the first case, with blink edges 150 ms apart as the NextChange test shows:
// Programmed at 1000 gives on 1000–1150, off 1150–1300, on 1300–1450, off 1450–1600, on 1600–1750,
// then off. So 1000 and 1300 are green, while 1200, 1750 and 1900 are off.
TEST(LightPlan, EachResultHasItsPatternAndFailureHoldsRedUntilUnplugged) {
    const LightLevels off{false, false}, green{true, false}, red{false, true};
    const std::vector<PlanCase> cases = {
        {"green while programmed, three short blinks when done",
         {{0, Event(Kind::Programming, "a")}, {1000, Event(Kind::Programmed, "a")}},
         {{500, green}, {1000, green}, {1200, off}, {1300, green}, {1750, off}, {1900, off}}},
        {"a failure blinks red quickly, then holds it until that port is unplugged",
         {{0, Event(Kind::Programming, "a")},
          {100, Event(Kind::Failed, "a", true)},
          {5000, Event(Kind::Unplugged, "a")}},
         {{120, red}, {200, off}, {1000, red}, {4900, red}, {5000, off}}},
        {"a failure not worth the alarm leaves the lights alone",
         {{0, Event(Kind::Failed, "a", false)}},
         {{10, off}, {1000, off}}},
        {"silence on a port just plugged: two slow red blinks",
         {{0, Event(Kind::Silent, "a", true)}},
         {{100, red}, {600, off}, {1100, red}, {2100, off}}},
        {"an interrupted run: one long red blink",
         {{0, Event(Kind::Interrupted, "a")}},
         {{900, red}, {1100, off}}},
        {"green stays while another port is still programmed",
         {{0, Event(Kind::Programming, "a")},
          {0, Event(Kind::Programming, "b")},
          {100, Event(Kind::Programmed, "a")}},
         {{2000, green}}},
        {"a port programmed after its failure puts red out",
         {{0, Event(Kind::Failed, "a", true)}, {3000, Event(Kind::Programmed, "a")}},
         {{2000, red}, {4000, off}}},
    };
    // One start is shared, but each case gets a fresh LightPlan, so no port state leaks between
    // cases.
    const auto start = LightPlan::Clock::now();
    for (const PlanCase& c : cases) {
        LightPlan plan;
        std::size_t next = 0;
        for (const Moment& moment : c.moments) {
            // Every event at or before the sample time is fed first. An event at the same
            // millisecond as a moment (Unplugged at 5000) is already in effect when that moment is
            // checked.
            while (next < c.events.size() && c.events[next].first <= moment.ms) {
                plan.Show(c.events[next].second, start + milliseconds(c.events[next].first));
                ++next;
            }
            const LightLevels at = plan.At(start + milliseconds(moment.ms));
            EXPECT_EQ(at, moment.levels) << c.what << ", at " << moment.ms << " ms";
        }
    }
}

// Steady green has no next change. After Programmed at the start, the edges fall at 150 and 300
// ms. Asking at exactly 150 gives 300, so the edge returned lies strictly after the given time. By
// 900 the three blinks (over at 750) are done.
TEST(LightPlan, NextChangeIsTheNextEdgeOfABlinkAndNoneWhenSteady) {
    LightPlan plan;
    const auto start = LightPlan::Clock::now();
    plan.Show(Event(Kind::Programming, "a"), start);
    EXPECT_FALSE(plan.NextChange(start + milliseconds(10)));
    plan.Show(Event(Kind::Programmed, "a"), start);
    EXPECT_EQ(plan.NextChange(start + milliseconds(10)), start + milliseconds(150));
    EXPECT_EQ(plan.NextChange(start + milliseconds(150)), start + milliseconds(300));
    EXPECT_FALSE(plan.NextChange(start + milliseconds(900)));
}

// ParseLightNames returns something true on a refusal and false on success, and the order of red
// and green does not matter. Refused: a missing "=", an unknown light, an empty name, a name with
// "/" or "..", and an empty list item.
TEST(LightNames, ParsesBothLightsAndRefusesNamesOutsideTheLedClass) {
    LightNames names;
    EXPECT_FALSE(ParseLightNames("red=board:red,green=gpio-led:green", names));
    EXPECT_EQ(names.green, "gpio-led:green");
    EXPECT_EQ(names.red, "board:red");
    for (const char* wrong : {"green", "blue=x", "green=", "green=../../power/state", "red=a/b",
                              "green=..", "green=a,,red=b"}) {
        LightNames ignored;
        EXPECT_TRUE(ParseLightNames(wrong, ignored)) << wrong;
    }
}

// Builds a fake LED class tree in a test folder, with brightness, max_brightness and trigger files
// for each LED. Green's maximum is 255 and red's is 1, so "on" reads differently for each. Green
// starts on the heartbeat trigger.
class FakeLeds : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = test::MakeTestFolder("lirandol-leds");
        MakeLed("board:green", "255", "heartbeat");
        MakeLed("board:red", "1", "none");
    }
    void TearDown() override { fs::remove_all(root_); }

    void MakeLed(const std::string& name, const std::string& maximum, const std::string& trigger) {
        fs::create_directories(root_ / name);
        std::ofstream(root_ / name / "brightness") << "0\n";
        std::ofstream(root_ / name / "max_brightness") << maximum << '\n';
        std::ofstream(root_ / name / "trigger") << trigger << '\n';
    }

    // Reads the first whitespace-separated word only. A missing file gives an empty string, which
    // never equals an expected value.
    std::string Read(const std::string& name, const std::string& attribute) const {
        std::ifstream in(root_ / name / attribute);
        std::string value;
        in >> value;
        return value;
    }

    // Waits (up to ten seconds, for a busy machine) until the LED shows `value`.
    bool Shows(const std::string& name, const std::string& value) const {
        // The deadline is checked only after a read that did not match, and reads are repeated
        // every 5 ms.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Read(name, "brightness") != value) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(milliseconds(5));
        }
        return true;
    }

    fs::path root_;
};

// Expectations mid-run go through Shows, which polls, while the end state is read once. Leaving
// the scope destroys the lights, and both must then read 0 at once.
TEST_F(FakeLeds, LightsFollowTheStationAndGoOutAtTheEnd) {
    {
        // Names are given green first, then red, and looked up under root_ in place of the
        // system's LED folder.
        StatusLights lights({"board:green", "board:red"}, root_);
        EXPECT_EQ(Read("board:green", "trigger"), "none");  // the heartbeat would fight ours
        lights.Show(Event(Kind::Programming, "ttyUSB0"));
        EXPECT_TRUE(Shows("board:green", "255"));  // its max_brightness
        // The failure puts green out and, after its quick blinks, holds red on, as the plan test
        // spells out.
        lights.Show(Event(Kind::Failed, "ttyUSB0", true));
        EXPECT_TRUE(Shows("board:green", "0"));
        EXPECT_TRUE(Shows("board:red", "1"));  // after the blinks, until unplugged
        lights.Show(Event(Kind::Unplugged, "ttyUSB0"));
        EXPECT_TRUE(Shows("board:red", "0"));
        lights.Show(Event(Kind::Programming, "ttyUSB1"));
        EXPECT_TRUE(Shows("board:green", "255"));
    }
    EXPECT_EQ(Read("board:green", "brightness"), "0");
    EXPECT_EQ(Read("board:red", "brightness"), "0");
}

TEST_F(FakeLeds, OneLightAloneAndAMissingLedIsToldAtTheStart) {
    {
        // An empty name leaves that light unused, and red alone still follows the events.
        StatusLights lights({"", "board:red"}, root_);
        lights.Show(Event(Kind::Programming, "a"));
        lights.Show(Event(Kind::Failed, "a", true));
        EXPECT_TRUE(Shows("board:red", "1"));
    }
    // The constructor checks the named LEDs and throws a runtime_error naming the one that is
    // missing.
    try {
        StatusLights lights({"board:blue", ""}, root_);
        FAIL() << "a missing LED was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("board:blue"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace lirandol::cli
