// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/lights/StatusLights.h"

#include <fstream>
#include <stdexcept>
#include <string_view>

namespace lirandol::cli {

namespace {

// One value into one attribute file of the LED class, as `echo VALUE > FILE` does.
bool WriteAttribute(const std::filesystem::path& file, const std::string& value) {
    std::ofstream out(file);
    out << value << '\n';
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

std::optional<std::string> ParseLightNames(const std::string& text, LightNames& names) {
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t equals = item.find('=');
        const std::string_view light = item.substr(0, equals);
        const std::string name(equals == std::string_view::npos ? "" : item.substr(equals + 1));
        if (equals == std::string_view::npos || (light != "green" && light != "red")) {
            return "огни: ожидается green=ИМЯ и/или red=ИМЯ через запятую, а не «" +
                   std::string(item) + "»";
        }
        // A name of the LED class folder and nothing else: no way up or across the tree.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            return "огни: недопустимое имя светодиода «" + name + "»";
        }
        (light == "green" ? names.green : names.red) = name;
    }
    return std::nullopt;
}

StatusLights::Led StatusLights::Open(const std::filesystem::path& root, const std::string& name) {
    Led led;
    if (name.empty()) {
        return led;
    }
    const std::filesystem::path folder = root / name;
    led.brightness = folder / "brightness";
    std::ifstream maximum(folder / "max_brightness");
    std::string value;
    if (maximum >> value) {
        led.onValue = value;
    }
    // A board LED may come with a trigger (heartbeat, disk activity) that would fight ours.
    if (std::filesystem::exists(folder / "trigger")) {
        WriteAttribute(folder / "trigger", "none");
    }
    if (!std::filesystem::exists(led.brightness) || !WriteAttribute(led.brightness, "0")) {
        throw std::runtime_error("Светодиод " + name + " (" + led.brightness.string() +
                                 "): нет или не записывается");
    }
    led.shown = false;
    return led;
}

void StatusLights::Set(Led& led, bool on) {
    if (led.brightness.empty() || led.shown == on) {
        return;
    }
    // A light that fails now is left as it is: the station goes on without it.
    WriteAttribute(led.brightness, on ? led.onValue : "0");
    led.shown = on;
}

StatusLights::StatusLights(const LightNames& names, std::filesystem::path root)
    : green_(Open(root, names.green)), red_(Open(root, names.red)) {
    player_ = std::thread([this] { Play(); });
}

StatusLights::~StatusLights() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_one();
    player_.join();
    Set(green_, false);
    Set(red_, false);
}

void StatusLights::Show(const StationEvent& event) {
    {
        std::lock_guard lock(mutex_);
        plan_.Show(event, LightPlan::Clock::now());
    }
    changed_.notify_one();
}

void StatusLights::Play() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = LightPlan::Clock::now();
        const LightLevels levels = plan_.At(now);
        Set(green_, levels.green);
        Set(red_, levels.red);
        if (const auto next = plan_.NextChange(now)) {
            changed_.wait_until(lock, *next);
        } else {
            changed_.wait(lock);
        }
    }
}

}  // namespace lirandol::cli
