// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window and the history window must do on every desktop front end, written once:
// each front end's window test program compiles WindowContract.cpp and instantiates the suite with
// a driver of its own windows. The controls are named as in the shared layout tables.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "operations/PortSearch.h"
#include "operations/SearchState.h"
#include "ui/FormLayout.h"

namespace lirandol::test {

enum class Window { Main, History };

// The keys that press the button with the keyboard focus.
enum class Key { Space, Enter };

// Screen pixels. A control's rectangle is in its window's client area; a window's is on the screen.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int Right() const { return left + width; }
    // Twice the centre, so that an odd size loses nothing.
    int CentreX2() const { return 2 * left + width; }
    int CentreY2() const { return 2 * top + height; }
};

struct FontInfo {
    std::string face;
    int height = 0;  // character height (em size), screen pixels
};

struct ShownBox {
    std::string title;
    std::string text;
};

// One main window with its history window, shown centred as the program shows them, with the
// error box caught instead of shown. Made afresh for each test.
class WindowDriver {
  public:
    virtual ~WindowDriver() = default;

    // --- The serial ports behind the window ---------------------------------------------------
    // Until SetPortList, the search probes the ports the platform's fixture puts there by default:
    // SilentPort and AcceptorPort, and nothing else that answers.
    virtual std::string AcceptorPort() = 0;  // answers the search and takes the image
    virtual std::string SilentPort() = 0;    // never sends anything
    virtual std::string MissingPort() = 0;   // does not exist
    // A port that another program holds, so that opening it is refused. Asked for before the
    // window is used in a test.
    virtual std::string BusyPort() = 0;
    // Whether the search has opened `port`; asked for the ports probed after BusyPort.
    virtual bool Opened(const std::string& port) = 0;
    // Checks that the acceptor has taken the whole image, in whole frames.
    virtual void ExpectTheAcceptorHoldsTheImage() = 0;
    virtual void SetPortList(PortListSource ports) = 0;

    // --- The windows --------------------------------------------------------------------------
    virtual int Scaled(int designPixels) = 0;
    virtual Rect Screen() = 0;
    virtual Rect Frame(Window window) = 0;   // the whole window, its frame included
    virtual Rect Client(Window window) = 0;  // the client area: only its size counts
    virtual std::string Caption(Window window) = 0;
    virtual bool HasTitleBar(Window window) = 0;
    virtual bool Resizable(Window window) = 0;
    virtual bool Shown(Window window) = 0;
    virtual int ShownHistoryWindows() = 0;
    virtual FontInfo MainWindowFont() = 0;  // the font of the controls at the window's own size
    // The title of the error box: the test program's own file name.
    virtual std::string ApplicationTitle() = 0;

    // --- Controls, by the tables' names -------------------------------------------------------
    virtual bool Exists(std::string_view control) = 0;
    virtual Rect Geometry(std::string_view control) = 0;
    virtual std::string Text(std::string_view control) = 0;  // UTF-8, as the control holds it
    // The control's text in its own font: its width and the height of a line.
    virtual Rect TextExtent(std::string_view control) = 0;
    virtual FontInfo Font(std::string_view control) = 0;
    virtual bool Enabled(std::string_view control) = 0;
    // Whether the control is drawn as `flag` asks (kCentredText, kRedText, kVerticalScrollBar,
    // kWordWrap, kEditable).
    virtual bool Shows(std::string_view control, ControlFlag flag) = 0;
    virtual int ProgressMinimum() = 0;
    virtual int ProgressMaximum() = 0;
    virtual int ProgressPosition() = 0;
    // `text` as the history memo holds it (its line ends).
    virtual std::string AsTheMemoHoldsIt(std::string_view text) = 0;

    // --- Acting on them -----------------------------------------------------------------------
    // Clicks with the mouse; returns once the click's handler has returned.
    virtual void Click(std::string_view control) = 0;
    // Clicks `control` the next time a running handler lets the window's messages run, and notes
    // whether the main window was still shown just after.
    virtual void ClickWhenMessagesNextRun(std::string_view control) = 0;
    virtual bool ShownJustAfterThatClick() = 0;
    // The main window's control that has the keyboard focus, by its table name; empty when none
    // of them has it.
    virtual std::string Focused() = 0;
    // `key` pressed and released on the keyboard, reaching whatever has the focus; returns once
    // what it started has returned.
    virtual void PressKey(Key key) = 0;
    // The same, the next time a running handler lets the window's messages run; notes the
    // control that had the focus at that moment ("(never)" until then).
    virtual void PressKeyWhenMessagesNextRun(Key key) = 0;
    virtual std::string FocusedWhenThatKeyCame() = 0;
    virtual void SetPortLabelText(const std::string& text) = 0;
    virtual void TypeAtTheStartOfTheMemo(std::string_view text) = 0;
    // Closes the history window as its close box does; whether it took the close and still exists.
    virtual bool CloseHistory() = 0;

    // --- What came of it ----------------------------------------------------------------------
    virtual std::vector<ShownBox> Boxes() = 0;
    virtual const SearchState& Search() = 0;
    virtual bool PortOpen() = 0;
    // Whether the main window has closed and said, once, that the program ends.
    virtual bool ClosedOnce() = 0;
};

// A front end's windows, made afresh for each test.
struct WindowContractPlatform {
    std::string name;
    std::function<std::unique_ptr<WindowDriver>()> makeDriver;
};

inline void PrintTo(const WindowContractPlatform& platform, std::ostream* out) {
    *out << platform.name;
}

class WindowContract : public ::testing::TestWithParam<WindowContractPlatform> {
  protected:
    void SetUp() override { window = GetParam().makeDriver(); }
    std::unique_ptr<WindowDriver> window;
};

}  // namespace lirandol::test
