// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program as a user runs it: the real `lirandol` on a real X server (Xvfb) of the
// test's own, under a real window manager where one matters, clicked with xdotool, programming a
// plain pseudo-terminal that the test itself drives. What the windows show is read back from the
// X server (xwininfo, xprop), as any other program sees it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/PtyPeer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TestFolder.h"
#include "ui/MainFormLayout.h"

namespace lirandol::test {
namespace {

using namespace std::chrono_literals;

// The command, found on the PATH, on `display` and not on the offscreen platform that the
// in-process window tests use.
std::vector<std::string> OnDisplay(const std::string& display, std::vector<std::string> command) {
    std::vector<std::string> arguments = {"-u", "QT_QPA_PLATFORM", "DISPLAY=" + display};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
}

// A window's rectangle on the screen.
struct Box {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << box.width << "x" << box.height << "+" << box.left << "+" << box.top;
}

// The number after `label` in `text`, or -1.
int NumberAfter(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) {
        return -1;
    }
    std::istringstream rest(text.substr(at + label.size()));
    int value = -1;
    rest >> value;
    return value;
}

// An X server of the test's own, on a display number that it chose itself, with a window manager
// when asked for; both end with this object.
class XServer {
  public:
    explicit XServer(bool windowManager) {
        server_ = std::make_unique<ChildProcess>(
            "/usr/bin/env", std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0",
                                                     "1024x768x24", "-nolisten", "tcp"});
        if (!server_->WaitForLines(1, 20s)) {
            return;
        }
        const std::string number = server_->OutputSoFar();
        display_ = ":" + number.substr(0, number.find('\n'));
        if (windowManager) {
            manager_ = std::make_unique<ChildProcess>(
                "/usr/bin/env", OnDisplay(display_, {"openbox", "--sm-disable"}));
            if (!Eventually([this] {
                    return Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
                           std::string::npos;
                })) {
                display_.clear();
            }
        }
    }

    // Empty when the server (or the window manager) did not come up.
    const std::string& Display() const { return display_; }

    // An X client run to its end: its standard output.
    std::string Run(std::vector<std::string> command) {
        ChildProcess client("/usr/bin/env", OnDisplay(display_, std::move(command)));
        return client.Finish().out;
    }

    // The X server killed, as when it crashes or its machine's session is torn down.
    void Kill() {
        server_->Signal(SIGKILL);
        server_->Finish();
    }

    // The id of the shown window whose name matches `pattern`, once there is one; empty if none
    // comes within 20 s.
    std::string WaitForWindow(const std::string& pattern) {
        std::string id;
        Eventually([&] {
            const std::string found =
                Run({"xdotool", "search", "--onlyvisible", "--name", pattern});
            id = found.substr(0, found.find('\n'));
            return !id.empty();
        });
        return id;
    }

    // The window's client area on the screen.
    Box Client(const std::string& window) {
        const std::string info = Run({"xwininfo", "-id", window});
        return {NumberAfter(info, "Absolute upper-left X:"),
                NumberAfter(info, "Absolute upper-left Y:"), NumberAfter(info, "Width:"),
                NumberAfter(info, "Height:")};
    }

    // The whole window with the frame the window manager drew around it.
    Box Frame(const std::string& window) {
        Box box = Client(window);
        const std::string extents = Run({"xprop", "-id", window, "_NET_FRAME_EXTENTS"});
        const std::size_t at = extents.find('=');
        int left = 0, right = 0, top = 0, bottom = 0;
        if (at != std::string::npos) {
            char comma = 0;
            std::istringstream(extents.substr(at + 1)) >> left >> comma >> right >> comma >> top >>
                comma >> bottom;
        }
        return {box.left - left, box.top - top, box.width + left + right,
                box.height + top + bottom};
    }

    // Clicks the middle of the main window's control `name`: its place in the table, scaled as
    // the window is.
    void Click(const std::string& window, std::string_view name) {
        const ControlLayout& row = *FindControl(kMainFormLayout, name);
        const Box client = Client(window);
        const auto scaled = [&](int pixels) {
            return std::to_string(pixels * client.width / kMainFormLayout.clientWidth);
        };
        Run({"xdotool", "mousemove", "--window", window, scaled(row.left + row.width / 2),
             scaled(row.top + row.height / 2), "click", "1"});
    }

    // Asks `done` again and again, for up to 20 s.
    template <typename Done>
    static bool Eventually(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

  private:
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> manager_;
    std::string display_;
};

// Whether the terminal at `path` is still in exclusive mode (TIOCEXCL), which refuses every
// further open by anyone but root: a port left busy for everyone else.
bool Exclusive(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return true;
    }
    int exclusive = 1;
    const bool asked = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0;
    ::close(fd);
    return !asked || exclusive != 0;
}

// What a run left on the port once the program has ended: whole frames of the image, all of them
// unless the run was `stopped` early, and the port free for the next program.
void ExpectTheImagesFramesAndThePortFree(const PtyPeer& peer, bool stopped) {
    EXPECT_FALSE(Exclusive(peer.DevicePath())) << "the port is left busy";
    const std::vector<std::uint8_t> image = ImageBytes();
    const std::vector<std::uint8_t> got = peer.Received();
    EXPECT_EQ(got.size() % 5, 0U) << "a frame cut in two";
    ASSERT_LE(got.size(), image.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), image.begin())) << "not the image's frames";
    if (stopped) {
        EXPECT_LT(got.size(), image.size()) << "the run went on without a display";
    } else {
        EXPECT_EQ(got.size(), image.size()) << "the run was not let finish";
    }
}

// A run through the window, from its buttons, on a plain pseudo-terminal; once 30 frames have
// reached it, the display goes away under the program or another program destroys its window.
// Either way the port is closed as usual and free for the next program, and the program ends:
// a lost display stops the run between two frames, a destroyed window lets it finish.
TEST(RealDisplay, ADisplayLostStopsTheRunBetweenFramesAndADestroyedWindowEndsItAfterTheRun) {
    enum class Fault { ServerKilled, WindowDestroyed };
    const struct {
        const char* what;
        Fault fault;
        int status;
        const char* says;  // on standard error
    } cases[] = {
        {"the X server killed", Fault::ServerKilled, 1,
         "lirandol: связь с дисплеем потеряна, программа завершена"},
        {"the main window destroyed by another program", Fault::WindowDestroyed, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XServer x(false);
        ASSERT_FALSE(x.Display().empty()) << "Xvfb (scripts/install-deps.sh) did not start";
        PtyPeer peer;
        peer.AnswerEachOpen(kReply, test::kAnswerDelay);
        ChildProcess program(
            "/usr/bin/env", OnDisplay(x.Display(), {LIRANDOL_QT_PATH, "--ports", peer.PortName()}));
        const std::string window = x.WaitForWindow("^Lirandol$");
        ASSERT_FALSE(window.empty());

        x.Click(window, "FindPortButton");
        ASSERT_TRUE(peer.WaitUntilOpen(20s));
        ASSERT_TRUE(peer.WaitUntilClosed(20s));
        // "Прошить" is enabled once the search's handler has returned: clicked until the run
        // has begun.
        ASSERT_TRUE(XServer::Eventually([&] {
            x.Click(window, "ProgButton");
            return peer.WaitForBytes(1, 500ms);
        }));
        ASSERT_TRUE(peer.WaitForBytes(30 * 5, 20s));
        if (c.fault == Fault::ServerKilled) {
            x.Kill();
        } else {
            x.Run({"xdotool", "windowclose", window});
        }

        ASSERT_TRUE(peer.WaitUntilClosed(20s));
        ASSERT_TRUE(program.WaitForEnd(20s)) << "the program runs on";
        const ChildEnding ending = program.Finish();
        EXPECT_EQ(ending.status, c.status) << ending.err;
        EXPECT_NE(ending.err.find(c.says), std::string::npos) << ending.err;
        ExpectTheImagesFramesAndThePortFree(peer, c.fault == Fault::ServerKilled);
    }
}

// The bench window on a real display, programming a plain pseudo-terminal; once 30 frames have
// reached it, the display goes away under the program or another program destroys its window. A
// lost display interrupts the run between two frames, a destroyed window lets it finish; either
// way the port is closed as usual, the attempt is in the journal, and the program ends.
TEST(RealDisplay, TheBenchsRunIsRecordedAndItsPortClosedWhenTheDisplayGoesOrTheWindowIsDestroyed) {
    enum class Fault { ServerKilled, WindowDestroyed };
    const struct {
        const char* what;
        Fault fault;
        int status;
        const char* says;     // on standard error
        const char* records;  // in the journal
    } cases[] = {
        {"the X server killed", Fault::ServerKilled, 1,
         "lirandol: связь с дисплеем потеряна, программа завершена", "Прошивка прервана"},
        {"the bench window destroyed by another program", Fault::WindowDestroyed, 0, "",
         ",прошит,187,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path folder = MakeTestFolder("lirandol-bench-display");
        const std::string journal = (folder / "journal.csv").string();
        XServer x(false);
        ASSERT_FALSE(x.Display().empty()) << "Xvfb (scripts/install-deps.sh) did not start";
        PtyPeer peer;
        peer.AnswerEachOpen(kReply, test::kAnswerDelay);
        ChildProcess program("/usr/bin/env",
                             OnDisplay(x.Display(), {LIRANDOL_QT_PATH, "--bench", "--ports",
                                                     peer.PortName(), "--journal", journal}));
        ASSERT_FALSE(x.WaitForWindow("^Lirandol — стенд$").empty());
        const std::string window = x.WaitForWindow("^Lirandol — стенд$");
        ASSERT_TRUE(peer.WaitForBytes(30 * 5, 30s));
        if (c.fault == Fault::ServerKilled) {
            x.Kill();
        } else {
            x.Run({"xdotool", "windowclose", window});
        }

        ASSERT_TRUE(program.WaitForEnd(30s)) << "the program runs on";
        const ChildEnding ending = program.Finish();
        EXPECT_EQ(ending.status, c.status) << ending.err;
        EXPECT_NE(ending.err.find(c.says), std::string::npos) << ending.err;
        EXPECT_TRUE(peer.WaitUntilClosed(1s)) << "the port was left open";
        ExpectTheImagesFramesAndThePortFree(peer, c.fault == Fault::ServerKilled);
        std::ifstream file(journal);
        const std::string records((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
        EXPECT_NE(records.find(c.records), std::string::npos) << records;
        std::filesystem::remove_all(folder);
    }
}

// The history window under a window manager that draws a title bar and a border around it: the
// whole window, frame and all, opens centred over the main window, also the first time.
TEST(RealDisplay, TheHistoryWindowOpensCentredOverTheMainWindowFrameAndAll) {
    XServer x(true);
    ASSERT_FALSE(x.Display().empty()) << "Xvfb or openbox (scripts/install-deps.sh) did not start";
    ChildProcess program("/usr/bin/env",
                         OnDisplay(x.Display(), {LIRANDOL_QT_PATH, "--ports", "ttyS4095"}));
    const std::string main = x.WaitForWindow("^Lirandol$");
    ASSERT_FALSE(main.empty());
    x.Click(main, "SpeedButton1");
    const std::string history = x.WaitForWindow("История версий");
    ASSERT_FALSE(history.empty());

    Box around;
    Box frame;
    const bool centred = XServer::Eventually([&] {
        around = x.Frame(main);
        frame = x.Frame(history);
        // Twice the centres, so that an odd size loses nothing: within a pixel.
        return frame.height > x.Client(history).height &&
               std::abs((2 * frame.left + frame.width) - (2 * around.left + around.width)) <= 2 &&
               std::abs((2 * frame.top + frame.height) - (2 * around.top + around.height)) <= 2;
    });
    EXPECT_TRUE(centred) << "history " << frame << " over the main window " << around;
}

}  // namespace
}  // namespace lirandol::test
