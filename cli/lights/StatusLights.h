// SPDX-License-Identifier: GPL-3.0-or-later
// The station's status lights on LEDs of the kernel's LED class (/sys/class/leds/NAME: a board's
// own LEDs and the GPIO LEDs of its device tree alike), driven by the station's events as
// LightPlan says. Its own thread plays the blinks, so the station never waits for a light.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "batch/Station.h"
#include "cli/lights/LightPlan.h"

namespace lirandol::cli {

// The LEDs' names; an empty one is a light the board does not have.
struct LightNames {
    std::string green;
    std::string red;
};

// "green=NAME,red=NAME" (either, in any order) into `names`; a problem in Russian when the text
// is not that.
std::optional<std::string> ParseLightNames(const std::string& text, LightNames& names);

class StatusLights {
  public:
    // `root` holds the LED class (a test's fake tree). Takes the named LEDs from their kernel
    // triggers and puts them out. Raises std::runtime_error, in Russian, for an LED that is not
    // there or cannot be written.
    explicit StatusLights(const LightNames& names, std::filesystem::path root = "/sys/class/leds");
    // Puts the lights out.
    ~StatusLights();
    StatusLights(const StatusLights&) = delete;
    StatusLights& operator=(const StatusLights&) = delete;

    void Show(const StationEvent& event);

  private:
    struct Led {
        std::filesystem::path brightness;  // empty: no such light
        std::string onValue = "1";
        std::optional<bool> shown;
    };

    static Led Open(const std::filesystem::path& root, const std::string& name);
    static void Set(Led& led, bool on);
    void Play();

    Led green_;
    Led red_;
    std::mutex mutex_;  // guards what follows
    std::condition_variable changed_;
    LightPlan plan_;
    bool stopping_ = false;
    std::thread player_;
};

}  // namespace lirandol::cli
