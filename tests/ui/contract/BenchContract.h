// SPDX-License-Identifier: GPL-3.0-or-later
// What the bench window must do on every desktop front end, written once: each front end's window
// test program compiles BenchContract.cpp and instantiates the suite with a driver of its own
// bench window and of the adapters behind it, plain pseudo-terminals the test drives itself.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ui/bench/BenchRows.h"

namespace lirandol::test {

// A row as the window shows it, each cell's text (the bar by its position).
struct ShownRow {
    std::string port;
    std::string adapter;
    std::string state;
    int bar = 0;
    std::string frames;
};

enum class BenchKey { Tab, Space, Enter, Escape };

// A rectangle on the screen, in the toolkit's pixels.
struct ScreenBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// A text the window shows in a place of fixed size: the width its font needs and the width the
// window gives it.
struct TextRoom {
    std::string what;
    int needed = 0;
    int room = 0;
};

// Four adapters, none plugged in at the start: 0, 1 and 2 answer as acceptors, 3 stays silent.
inline constexpr int kBenchAdapters = 4;
inline constexpr int kSilentAdapter = 3;
// The bytes of one frame of the image, by which a driver counts what an adapter has taken.
inline constexpr std::size_t kBenchFrameBytes = 5;

class BenchDriver {
  public:
    virtual ~BenchDriver() = default;

    // --- The adapters ---------------------------------------------------------------------------
    // Plugs adapter `adapter` in; with `framesBeforeGone`, it is pulled out once the line has
    // carried that many frames of the image.
    virtual void Plug(int adapter, int framesBeforeGone = 0) = 0;
    // The name its row shows.
    virtual std::string PortName(int adapter) = 0;
    // Every byte its port was sent.
    virtual std::vector<std::uint8_t> Received(int adapter) = 0;

    // --- The window
    // ------------------------------------------------------------------------------- Opens the
    // bench window on the adapters, with its journal in `journal`.
    virtual void Open(const std::string& journal) = 0;
    // Lets the window run until `done` holds; false when `timeout` passed first.
    virtual bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) = 0;
    virtual std::vector<ShownRow> Rows() = 0;
    virtual std::string Totals() = 0;
    // The line beside the totals that says the bench is stopping or has stopped.
    virtual std::string Status() = 0;
    virtual bool StopEnabled() = 0;
    // The sounds played so far, in order.
    virtual std::vector<BenchSound> Sounds() = 0;
    // "Table" or "StopButton": the control with the keyboard focus; empty when neither has it.
    virtual std::string Focused() = 0;
    virtual void Press(BenchKey key) = 0;
    // The window's client area on the screen; whether the user may resize it.
    virtual int Width() = 0;
    virtual int Height() = 0;
    virtual bool Resizable() = 0;
    virtual std::string Caption() = 0;
    // The screen's area for windows, and the whole window on it, frame and all.
    virtual ScreenBox WorkArea() = 0;
    virtual ScreenBox Frame() = 0;
    // The columns' titles, "Стоп", and the totals and the status line as if they said `totals`
    // and `status`.
    virtual std::vector<TextRoom> TextRooms(const std::string& totals,
                                            const std::string& status) = 0;
    // The controls that do not lie wholly inside the window's client area.
    virtual std::vector<std::string> ControlsOutside() = 0;
    // Whether the window has closed.
    virtual bool Closed() = 0;
    // The journal's file, as Open was given it.
    virtual std::filesystem::path JournalFile() = 0;
    // The journal's text as the file holds it.
    std::string Journal() {
        std::ifstream file(JournalFile(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

struct BenchContractPlatform {
    std::string name;
    std::function<std::unique_ptr<BenchDriver>()> makeDriver;
};

inline void PrintTo(const BenchContractPlatform& platform, std::ostream* out) {
    *out << platform.name;
}

class BenchContract : public ::testing::TestWithParam<BenchContractPlatform> {
  protected:
    void SetUp() override { bench = GetParam().makeDriver(); }
    std::unique_ptr<BenchDriver> bench;
};

}  // namespace lirandol::test
